#pragma once

// Lends the product catalogue the profile tab and the description editor of this part.
void RegisterProductDetailPages();
