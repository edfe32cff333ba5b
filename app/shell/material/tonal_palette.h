#pragma once

#include "shell/material/color_math.h"

namespace quillfern::material {

// The colours of one hue and chroma at every tone (0 black .. 100 white).
class TonalPalette {
  public:
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}

    Argb tone(double tone) const;

  private:
    double _hue;
    double _chroma;
};

}  // namespace quillfern::material
