#include "app/WindowGeometry.h"

#include <algorithm>

QSize ClampDiagramSize(int width, int height)
{
    return {std::clamp(width, 180, 1024), std::clamp(height, 140, 768)};
}
