// The class library's non-window half in one include.
#pragma once

#include "platform/classlib/core/archive.h"
#include "platform/classlib/core/collections.h"
#include "platform/classlib/core/cstring.h"
#include "platform/classlib/core/exceptions.h"
#include "platform/classlib/core/file.h"
#include "platform/classlib/core/object.h"
#include "platform/classlib/core/strtable.h"
