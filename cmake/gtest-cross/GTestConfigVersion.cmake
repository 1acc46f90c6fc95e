# Whatever version is asked for: the build uses the sources it was given.
set(PACKAGE_VERSION "${LOCALPLAYER_GTEST_VERSION}")
set(PACKAGE_VERSION_COMPATIBLE TRUE)
