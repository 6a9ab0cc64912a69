// The interactive view's layout: which LCD view fits the terminal for the
// number of boards, and the names of the views.
#include <algorithm>

#include "sim/app/interactive.h"
#include "sim/app/interactive_internal.h"

namespace rfkit::sim::view {

using namespace detail;

// ---- names -----------------------------------------------------------------------

std::optional<ViewMode> viewModeFromName(std::string_view name) {
  // Any other name gives nullopt.
  if (name == "auto") return ViewMode::Auto;
  if (name == "full") return ViewMode::Full;
  if (name == "compact") return ViewMode::Compact;
  if (name == "text") return ViewMode::Text;
  return std::nullopt;
}

std::string_view viewModeName(ViewMode mode) {
  switch (mode) {
    case ViewMode::Auto:
      return "auto";
    case ViewMode::Full:
      return "full";
    case ViewMode::Compact:
      return "compact";
    case ViewMode::Text:
      return "text";
  }
  return "auto";
}

// ---- layout ----------------------------------------------------------------------

Session::Layout Session::layout(int width, int height, std::size_t boards) const {
  // With no boards the layout is made as if for one.
  const int n = static_cast<int>(std::max<std::size_t>(boards, 1));
  const int rows = height - 2;  // notice or prompt line, status line
  auto fits = [&](int panelWidth, int lcdLines) {
    // There must be width for n panels and their gaps, and rows for the LCD, the 3 frame and
    // indicator rows and the minimum log.
    return n * panelWidth + (n - 1) * kGap <= width && rows >= lcdLines + 3 + kMinLogRows;
  };
  // Width 100 with 3 boards gives (100 - 2) / 3 = 32, which lies inside the clamp of 30 to 64.
  const int share = (width - (n - 1) * kGap) / n;
  const Layout text{ViewMode::Text, std::clamp(share, kTextMinWidth, kTextMaxWidth),
                    Screen::kHeight / 16};
  const Layout full{ViewMode::Full, kFullWidth, kFullLines};
  const Layout compact{ViewMode::Compact, kCompactWidth, kCompactLines};
  // Without Unicode only the text view is used, whatever mode was asked for.
  if (!options_.unicode) return text;
  switch (options_.mode) {
    case ViewMode::Full:
      return full;
    case ViewMode::Compact:
      return compact;
    case ViewMode::Text:
      return text;
    case ViewMode::Auto:
      break;
  }
  // Auto tries full, then compact. Text is the fallback even when it does not fit either.
  if (fits(full.panelWidth, full.lcdLines)) return full;
  if (fits(compact.panelWidth, compact.lcdLines)) return compact;
  return text;
}

}  // namespace rfkit::sim::view
