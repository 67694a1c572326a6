// The preview's renderer as it was before it was made fast, for tests that
// compare the two pictures.
#pragma once
#include "view/preview.h"

PreviewStats renderPreviewReference(const Camera& camera, const TextureSet& textures, const ShadeTable& shades,
                                    PreviewFrame& frame);
