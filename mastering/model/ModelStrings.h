// Identifiers of the string table entries the layout model shows.
#pragma once

#include "mastering/model/ModelIds.h"
