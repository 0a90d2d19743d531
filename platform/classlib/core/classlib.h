// The class library's non-window half in one include.
#pragma once

#include "platform/classlib/core/cstring.h"
#include "platform/classlib/core/exceptions.h"
#include "platform/classlib/core/object.h"
#include "platform/classlib/core/strtable.h"
