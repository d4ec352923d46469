#pragma once
// Content digests of the files a stored result depends on (a sequence's ground
// truth and frame list, the result files), kept in the records so that a file
// changed or cut short after the run is noticed when it is read again. FNV-1a
// of 64 bits: these digests guard against damage and stale files, not against
// forgery, and a change slips through with a chance of about 1 in 2^64.

#include <string>
#include <string_view>

#include "eval/sequences/Sequence.h"

// The FNV-1a 64 digest of bytes as 16 lower-case hex digits.
std::string digestOf(std::string_view bytes);

// The digest of the file's bytes. False when it cannot be read.
bool fileDigest(const std::string& path, std::string& digest);

// The digest of the sequence's ground-truth file and its frames' file names
// (relative to its folder, in frame order). Empty text on success.
std::string sequenceDigest(const Sequence& sequence, std::string& digest);

// The digest of each frame file's size and modification time, in frame
// order: frames replaced under the same names change it. Empty text on
// success.
std::string framesDigest(const Sequence& sequence, std::string& digest);
