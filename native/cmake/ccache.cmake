# Compiles go through ccache with paths taken relative to the repository
# root, so that a fresh clone in another folder hits what the last build
# stored. The sloppiness lets a fresh clone's just-written headers hit.
find_program(CCACHE_PROGRAM ccache)
find_program(ENV_PROGRAM env)
if(CCACHE_PROGRAM AND ENV_PROGRAM)
  get_filename_component(VELMAR_REPO_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/.. ABSOLUTE)
  set(VELMAR_CCACHE_LAUNCHER ${ENV_PROGRAM}
    CCACHE_BASEDIR=${VELMAR_REPO_ROOT}
    CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELMAR_CCACHE_LAUNCHER})
  set(CMAKE_C_COMPILER_LAUNCHER ${VELMAR_CCACHE_LAUNCHER})
endif()
