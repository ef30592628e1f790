# Two builds of one commit give the same bytes, wherever the trees are:
#  - no paths of the build machine in the binaries: source and build folders
#    are mapped to relative names in __FILE__ and in debug information;
#  - no link time in the Windows modules: the PE header and export directory
#    otherwise carry the time of the link.
# Dates in the sources would follow SOURCE_DATE_EPOCH (the compiler reads it);
# the release script sets it from the commit.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
endif()
