#pragma once

// Enumerations shared by the page control and its tab strip painters.

enum TWebTabPosition { dxtpTop, dxtpBottom, dxtpLeft, dxtpRight };

enum TWebTabStyle { dxtsTabs, dxtsButtons, dxtsFlatButtons, dxtsFlat };

inline bool IsHorizontalTabPosition(TWebTabPosition position)
{
    return position == dxtpTop || position == dxtpBottom;
}
