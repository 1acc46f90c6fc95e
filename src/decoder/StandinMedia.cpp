/*
 * Makes every instance's media a StandinMedia, whatever encoder type and format are given.
 */
#include "StandinMedia.h"

std::unique_ptr<InstanceMedia> InstanceMedia::Create(int /*encoderType*/, int /*videoFormat*/) {
    return std::make_unique<StandinMedia>();
}
