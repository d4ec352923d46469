// Everything a TraX tracker or client needs from the protocol library.
#pragma once

#include "trax/Client.h"
#include "trax/Image.h"
#include "trax/Logging.h"
#include "trax/Metadata.h"
#include "trax/Properties.h"
#include "trax/Region.h"
#include "trax/Server.h"
#include "trax/codes.h"
