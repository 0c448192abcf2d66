# vond_bench_screens: the screens at scale 2 against the fastest references
# for the same work (the photo part: opening the viewer against djpeg, a
# scrolling grid of 1,000 pictures against one of 12; the folder part: a
# folder of 10,000 entries from its listing reply to the first frame against
# decoding the reply, its scrolled frame against a 10-entry folder's; the
# upload part: 20 videos of 50 MiB picked in the grid and uploaded through the
# queue against the service client alone, the queue's ticks per small photo).
add_executable(vond_bench_screens
  ${CMAKE_CURRENT_LIST_DIR}/screens_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens_folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens_photos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens_uploads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensBench.h)
target_link_libraries(vond_bench_screens PRIVATE vond_screens vond_test_service vond_bench_support Threads::Threads)
