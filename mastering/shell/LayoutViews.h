// The page views of the layout panes: the folder tree and the file list of the data track, the
// audio track list, the Volume Info and Options forms and the image file form. Each is a view of
// the layout document, created by a pane with the main frame's creation context.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/iso/DataTrack.h"
#include "platform/classlib/gui/gui.h"

// The folder tree and the file list of the data track, the audio track list and the forms of the
// data track have their own files.
#include "mastering/shell/AudioView.h"
#include "mastering/shell/DataTrackForms.h"
#include "mastering/shell/LayoutEditor.h"
