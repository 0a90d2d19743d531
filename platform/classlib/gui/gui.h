// The class library's window half in one include: windows, controls, dialogs, frames, views,
// documents and the application object, over the toolkit.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/afxres.h"
#include "platform/classlib/gui/app.h"
#include "platform/classlib/gui/controls.h"
#include "platform/classlib/gui/dialog.h"
#include "platform/classlib/gui/doc.h"
#include "platform/classlib/gui/frame.h"
#include "platform/classlib/gui/gdi.h"
#include "platform/classlib/gui/menu.h"
#include "platform/classlib/gui/resources.h"
#include "platform/classlib/gui/view.h"
#include "platform/classlib/gui/winuser.h"
#include "platform/classlib/gui/wnd.h"
