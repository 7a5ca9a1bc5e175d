# Links with LLVM's lld where the toolchain has it: some forty executables
# link the same large static libraries, and lld links them in about a third
# of the time GNU ld takes (a third less CPU over the whole build).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELMAR_HAVE_LLD)
if(VELMAR_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
