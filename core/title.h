// The title picture shown in the 320x200 mode at start until a key.
#pragma once

void showTitleImage();
