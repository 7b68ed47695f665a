// The image-dimension probes for cover pictures: JPEG and PNG width and
// height read straight from the file.
#pragma once

#include "BigEndianWord.h"
#include "JpegSize.h"
#include "PngSize.h"
