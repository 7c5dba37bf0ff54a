/*
 * Keeps the program's single maker, empty until one is assigned.
 */
#include "LinkedMessageTab.h"

TLinkedMessageTabMaker &LinkedMessageTabMaker()
{
    static TLinkedMessageTabMaker maker;
    return maker;
}
