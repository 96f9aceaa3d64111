# telvin_artwork: the program's small pictures and the availability legend, shared by the
# main window and the order windows.
add_library(telvin_artwork STATIC
  ${CMAKE_CURRENT_LIST_DIR}/artwork.h ${CMAKE_CURRENT_LIST_DIR}/artwork.cpp
)
target_include_directories(telvin_artwork PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(telvin_artwork PUBLIC Qt6::Widgets)
