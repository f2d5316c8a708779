#pragma once
// Distances from a least-squares line, for timing benchmarks that remove a
// clock's constant offset and drift before taking percentiles.
#include <cmath>
#include <cstddef>
#include <vector>

namespace benchfit {

// |y - (a + b x)| in milliseconds (x and y in seconds) after fitting a and b;
// the slope b into *slope when given.
inline std::vector<double> residualsMs(const std::vector<double>& x, const std::vector<double>& y,
                                       double* slope = nullptr) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double a = (sy - b * sx) / n;
    std::vector<double> out;
    out.reserve(x.size());
    for (size_t i = 0; i < x.size(); ++i) out.push_back(std::fabs(y[i] - (a + b * x[i])) * 1000.0);
    if (slope != nullptr) *slope = b;
    return out;
}

}  // namespace benchfit
