// Numeric codes of the TraX protocol: message kinds, region, image and
// channel format flags. Format flags are bits so that a set of accepted
// formats fits in one int, as announced in the hello message.
#pragma once

namespace trax {

// Highest protocol version this library speaks (and announces by default).
constexpr int TRAX_VERSION = 4;

// Message kinds, also the results of Server::wait.
constexpr int TRAX_ERROR = -1;
constexpr int TRAX_OK = 0;
constexpr int TRAX_HELLO = 1;
constexpr int TRAX_INITIALIZE = 2;
constexpr int TRAX_FRAME = 3;
constexpr int TRAX_QUIT = 4;
constexpr int TRAX_STATE = 5;

// Region kinds.
constexpr int TRAX_REGION_EMPTY = 0;
constexpr int TRAX_REGION_SPECIAL = 1;
constexpr int TRAX_REGION_RECTANGLE = 2;
constexpr int TRAX_REGION_POLYGON = 4;
constexpr int TRAX_REGION_MASK = 8;
constexpr int TRAX_REGION_ANY = TRAX_REGION_RECTANGLE | TRAX_REGION_POLYGON | TRAX_REGION_MASK;

// Image kinds.
constexpr int TRAX_IMAGE_EMPTY = 0;
constexpr int TRAX_IMAGE_PATH = 1;
constexpr int TRAX_IMAGE_URL = 2;
constexpr int TRAX_IMAGE_MEMORY = 4;
constexpr int TRAX_IMAGE_BUFFER = 8;
constexpr int TRAX_IMAGE_ANY = TRAX_IMAGE_PATH | TRAX_IMAGE_URL | TRAX_IMAGE_MEMORY | TRAX_IMAGE_BUFFER;

// Pixel formats of a memory image.
constexpr int TRAX_IMAGE_MEMORY_GRAY8 = 1;
constexpr int TRAX_IMAGE_MEMORY_GRAY16 = 2;
constexpr int TRAX_IMAGE_MEMORY_RGB = 3;

// Image channels, always sent in this order (colour, depth, infrared).
constexpr int TRAX_CHANNEL_COLOR = 1;
constexpr int TRAX_CHANNEL_DEPTH = 2;
constexpr int TRAX_CHANNEL_IR = 4;
constexpr int TRAX_CHANNEL_ANY = TRAX_CHANNEL_COLOR | TRAX_CHANNEL_DEPTH | TRAX_CHANNEL_IR;

}  // namespace trax
