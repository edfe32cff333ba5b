#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace quillfern {

// The page zoom chosen for each site (host), 1.0 meaning none. Levels set in normal tabs are
// kept in the profile under "zoom_levels" as a JSON object of host to level. Private tabs start
// from those, but what is set in them stays here, in memory, and only for private tabs.
class ZoomLevels {
  public:
    static constexpr std::string_view kPreferenceKey = "zoom_levels";
    // The steps of zooming in and out, as in the common browsers.
    static constexpr std::array<double, 14> kSteps = {0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1,
                                                      1.2, 1.33, 1.5,  1.7, 2.0, 2.4, 3.0};

    // The next step above (below) `level`; the last (first) step stays.
    static double stepIn(double level);
    static double stepOut(double level);
    // The level as a whole percentage, 1.1 → 110.
    static int percent(double level);

    // The host of a web address in lower case, "" for none.
    static std::string hostOf(std::string_view url);

    double levelFor(std::string_view host, bool isPrivate) const;
    // Sets the level of a site; 1.0 forgets it. Levels are clamped to the steps' range.
    void set(std::string_view host, bool isPrivate, double level);

    // The stored form of the normal tabs' levels.
    std::string toJson() const;
    // Reads what `toJson` wrote; members that are no level between the first and the last
    // step are skipped, and text that is no JSON object gives no levels.
    static ZoomLevels fromJson(std::string_view text);

  private:
    std::map<std::string, double, std::less<>> _stored;
    std::map<std::string, double, std::less<>> _private;
};

}  // namespace quillfern
