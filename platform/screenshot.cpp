#include "platform/screenshot.h"

// Not built yet.
bool writeScreenshotPng(const char*) { return false; }
