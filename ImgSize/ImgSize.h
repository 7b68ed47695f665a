// The image-dimension probes for cover pictures: JPEG and PNG width and
// height read straight from the file, and which of the two a picture is.
#pragma once

#include "BigEndianWord.h"
#include "ImageKind.h"
#include "JpegSize.h"
#include "PngSize.h"
