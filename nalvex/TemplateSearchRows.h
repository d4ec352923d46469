#pragma once
// The template search's work on one result row: exact window energies from
// column energies, and the screening of a row's computed sums against the
// error bound. Each comes portable and with AVX2; the two give the same
// values (sums of integers exact in double, and the same IEEE operations for
// the screening).

#include <cstdint>

#include <opencv2/core.hpp>

namespace template_rows {

// energy[x] += in[x]^2 (out == nullptr) or in[x]^2 - out[x]^2, for n columns;
// energies exact in double.
void slideColumns(double* energy, const uint8_t* in, const uint8_t* out, int n, bool avx2);

// window[x] = column[x] + ... + column[x + w - 1] for x < cols.
void slideWindows(const double* column, int w, int cols, double* window, bool avx2);

// The first index from `from` on, below `to`, of a block of kBlock whose
// locations may count ((max(s - bound, 0))^2 > best e or (s + bound)^2 >=
// threshold e, with e > 0), as a block start; `to` when none may. Rounding
// may flag a block with no such location: the caller decides each location.
constexpr int kBlock = 16;
int nextBlock(const double* sums, const double* energies, int from, int to, double bound,
              double best, double threshold, bool avx2);

}  // namespace template_rows
