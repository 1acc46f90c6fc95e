# GoogleTest for the cross build: its targets are built from source by
# LocalPlayerWindows.cmake; this file lets find_package(GTest) find them.
if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main)
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "the GoogleTest sources were not added to this build")
endif()
