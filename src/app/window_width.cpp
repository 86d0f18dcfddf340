/*
 * Converts window widths between text and a count of nanosecond ticks, both ways through the one
 * table kUnits. Parsing splits the text into digits and a unit and multiplies; naming divides by
 * the largest unit that leaves no remainder. The default axis labels are built on that naming, so
 * they word a width the same way.
 */
#include "app/window_width.h"

#include <array>
#include <charconv>

#include "tally/tally.h"

namespace {

struct Unit {
  std::string_view name;
  int64_t ticks;
};

// Largest first: windowWidthText names a width by the first unit that divides it.
constexpr std::array<Unit, 7> kUnits{{{"d", 86'400'000'000'000},
                                      {"h", 3'600'000'000'000},
                                      {"min", 60'000'000'000},
                                      {"s", 1'000'000'000},
                                      {"ms", 1'000'000},
                                      {"us", 1'000},
                                      {"ns", 1}}};

}  // namespace

std::span<const std::string_view> windowUnitNames() {
  // Static storage keeps the names alive after the call, as the returned span only points at them.
  static constexpr auto kNames = [] {
    std::array<std::string_view, kUnits.size()> names;
    for (size_t i = 0; i < kUnits.size(); ++i) names[i] = kUnits[i].name;
    return names;
  }();
  return kNames;
}

Result<int64_t> parseWindowWidth(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text).append("'");
  // "10s" splits into "10" and "s". "10" leaves the unit empty and "s" leaves the digits empty,
  // and "1.5s" gives the unit ".5s"; all three are refused below.
  const size_t unitStart = text.find_first_not_of("0123456789");
  const std::string_view digits = text.substr(0, unitStart);
  const std::string_view unitName =
      unitStart == std::string_view::npos ? std::string_view() : text.substr(unitStart);
  const Unit* unit = nullptr;
  for (const Unit& u : kUnits) {
    if (u.name == unitName) unit = &u;
  }
  if (digits.empty() || unit == nullptr) {
    return Error{"invalid window width " + quoted +
                 " (a whole number and a unit: ns, us, ms, s, min, h or d)"};
  }
  uint64_t count = 0;
  const bool fits =
      std::from_chars(digits.data(), digits.data() + digits.size(), count).ec == std::errc();
  // Dividing the limit first keeps the product at the end from overflowing. For days it is 106751,
  // so "106752d" is refused.
  const auto largest = static_cast<uint64_t>(INT64_MAX / unit->ticks);
  // On overflow from_chars leaves count at 0, so without the test of fits a number with too many
  // digits would be reported as zero.
  if (fits && count == 0) return Error{"invalid window width " + quoted + " (must be above 0)"};
  if (!fits || count > largest) {
    return Error{"window width " + quoted + " too large (at most " + std::to_string(largest) +
                 std::string(unit->name) + "; in nanoseconds it must fit 63 bits)"};
  }
  return static_cast<int64_t>(count) * unit->ticks;
}

std::string windowWidthText(int64_t ticksPerWindow) {
  for (const Unit& unit : kUnits) {
    // 90'000'000'000 ticks leave a remainder for d, h and min but not for s, and so read "90 s".
    if (ticksPerWindow % unit.ticks == 0)
      return std::to_string(ticksPerWindow / unit.ticks) + " " + std::string(unit.name);
  }
  return std::to_string(ticksPerWindow) + " ns";  // not reached: every width is whole ns
}

std::string defaultXLabel(int64_t ticksPerWindow) {
  return windowWidthText(ticksPerWindow) + " intervals";
}

std::string defaultYLabel(int64_t ticksPerWindow) {
  if (ticksPerWindow == kTicksPerWindow) return "PPM";
  return "records per " + windowWidthText(ticksPerWindow);
}
