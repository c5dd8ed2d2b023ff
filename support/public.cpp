/*
 * Standalone helpers with no shared state: text checks, folder checks and creation, the log-gamma
 * function that IncompleteGamma builds on, and an in-place sort of doubles.
 */
#include "support/public.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

bool isInteger(std::string const& text) {
  if (text.empty()) return false;
  char first = text[0];
  // Testing the first character refuses leading blanks, which strtol would skip; a lone "-" fails
  // later because strtol reads no digits and leaves end at the start.
  if (first != '+' && first != '-' && !std::isdigit(static_cast<unsigned char>(first))) return false;
  char* end = nullptr;
  std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() + text.size();
}

std::string shownWord(std::string const& word) {
  constexpr size_t kShown = 40;
  // Words of up to 80 characters are shown whole; a 300000-digit number becomes its first 40
  // digits then "... (300000 characters)".
  if (word.size() <= 2 * kShown) return word;
  return word.substr(0, kShown) + "... (" + std::to_string(word.size()) + " characters)";
}

void skipByteOrderMark(std::istream& is) {
  std::istream::pos_type const start = is.tellg();
  char mark[3] = {0, 0, 0};
  is.read(mark, 3);
  if (is.gcount() == 3 && mark[0] == '\xEF' && mark[1] == '\xBB' && mark[2] == '\xBF') return;
  // A short read sets failbit, so the state is cleared before seeking back.
  is.clear();
  is.seekg(start);
}

void makeDir(char const* path) {
  struct stat info;
  if (stat(path, &info) != 0) mkdir(path, 0755);
}

bool checkDirExist(char const* path) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  closedir(dir);
  return true;
}

double LnGamma(double x) {
  double b = 0.918938533204673;  // ln sqrt(2 pi)
  // Small x is raised to at least 7 by the recurrence: for x = 5, p = 5 * 6 = 30 and x becomes 7,
  // so the result is ln Gamma(7) - ln 30.
  if (x < 7.0) {
    double p = 1.0;
    do {
      p *= x;
      x += 1.0;
    } while (x < 7.0);
    b -= std::log(p);
  }
  double c = 1.0 / (x * x);
  return (x - 0.5) * std::log(x) - x + b +
         (((-0.000595238095238 * c + 0.000793650793651) * c - 0.002777777777778) * c +
          0.083333333333333) / x;
}

namespace {

double incompleteGammaFraction(double x, double alpha, double factor) {
  double a = 1.0 - alpha, b = a + x + 1.0, term = 0.0;
  double pn1 = 1.0, pn2 = x, pn3 = x + 1.0, pn4 = x * b;
  double g = pn3 / pn4;
  for (;;) {
    a += 1.0;
    b += 2.0;
    term += 1.0;
    double an = a * term;
    double pn5 = b * pn3 - an * pn1;
    double pn6 = b * pn4 - an * pn2;
    if (pn6 != 0.0) {
      double rn = pn5 / pn6;
      double tolerance = std::fmin(1e-8, 1e-8 * rn);
      if (std::fabs(g - rn) <= tolerance) return 1.0 - factor * g;
      g = rn;
    }
    pn1 = pn3;
    pn2 = pn4;
    pn3 = pn5;
    pn4 = pn6;
    if (std::fabs(pn5) >= 1e30) {
      pn1 /= 1e30;
      pn2 /= 1e30;
      pn3 /= 1e30;
      pn4 /= 1e30;
    }
  }
}

double incompleteGammaSeries(double x, double alpha, double factor) {
  double a = alpha, c = 1.0, sum = 1.0;
  while (c > 1e-8) {
    a += 1.0;
    c *= x / a;
    sum += c;
  }
  return sum * factor / alpha;
}

}  // namespace

double IncompleteGamma(double x, double alpha) {
  if (x == 0.0) return 0.0;
  if (x < 0.0 || alpha <= 0.0) return -1.0;
  // factor is x^alpha e^-x / Gamma(alpha), computed through logs; the continued fraction yields
  // the upper tail, hence its 1 - factor * g.
  double factor = std::exp(alpha * std::log(x) - x - LnGamma(alpha));
  if (x > 1.0 && x >= alpha) return incompleteGammaFraction(x, alpha, factor);
  return incompleteGammaSeries(x, alpha, factor);
}

void quicksort(int left, int right, double* a) {
  // Sorting {3,1,2}: the pivot is 2, a[0] and a[1] swap to give {1,3,2}, the scans cross, and the
  // pivot swaps into place, giving {1,2,3}; the left part recurses while the loop takes the right
  // part.
  while (left < right) {
    double pivot = a[right];
    int i = left;
    int j = right - 1;
    for (;;) {
      while (a[i] < pivot) ++i;
      while (j > left && a[j] > pivot) --j;
      if (i >= j) break;
      std::swap(a[i], a[j]);
      ++i;
      --j;
    }
    std::swap(a[i], a[right]);
    quicksort(left, i - 1, a);
    left = i + 1;
  }
}
