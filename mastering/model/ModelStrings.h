// Identifiers of the string table entries the layout model shows.
#pragma once

#include "mastering/model/ModelIds.h"

// Texts of this program that the older releases did not have and that the string table does not
// hold: the number of each (also its help context) and its text.
#define IDS_LAYOUT_TOO_DEEP 9103
#define IDS_CANNOT_SAVE_TOO_DEEP 9104

constexpr char kTextLayoutTooDeep[] = "Cannot place %1 there: a layout holds at most %2 levels of folders.";
constexpr char kTextCannotSaveTooDeep[] =
    "The layout cannot be saved: %1 lies deeper than the %2 levels of folders a project file can hold.";
