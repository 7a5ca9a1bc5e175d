# Code generated at build time: the command catalogue and the asset table.
set(VELMAR_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${VELMAR_GEN_DIR}/catalogue ${VELMAR_GEN_DIR}/assets ${VELMAR_GEN_DIR}/support)

set(VELMAR_CATALOGUE_INPUTS
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/commands.yaml
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/events.yaml
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_catalogue.py)
set(VELMAR_CATALOGUE_OUTPUTS
  ${VELMAR_GEN_DIR}/catalogue/command_ids.hpp
  ${VELMAR_GEN_DIR}/catalogue/command_table.inc
  ${VELMAR_GEN_DIR}/catalogue/event_names.hpp
  ${VELMAR_GEN_DIR}/catalogue/dispatch_vectors.json)
add_custom_command(
  OUTPUT ${VELMAR_CATALOGUE_OUTPUTS}
  COMMAND ${VELMAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_catalogue.py
          --cpp ${VELMAR_GEN_DIR}/catalogue
  DEPENDS ${VELMAR_CATALOGUE_INPUTS}
  COMMENT "Generating the command catalogue")

# The interface is built by `npm run build` before CMake runs (see the
# Makefile); the embedder rewrites its outputs only when the bundle changed.
set(VELMAR_ASSET_OUTPUTS
  ${VELMAR_GEN_DIR}/assets/asset_blob.S
  ${VELMAR_GEN_DIR}/assets/asset_index.inc)
add_custom_target(velmar_embed_assets
  COMMAND ${VELMAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_assets.py
          --dist ${VELMAR_WEB_DIST} --out ${VELMAR_GEN_DIR}/assets
  BYPRODUCTS ${VELMAR_ASSET_OUTPUTS}
  COMMENT "Embedding the interface bundle")

# The TLS trust anchors, compiled in from Debian's copy of the Mozilla roots.
set(VELMAR_ROOTS_DIR /usr/share/ca-certificates/mozilla)
file(GLOB VELMAR_ROOT_CERTS CONFIGURE_DEPENDS ${VELMAR_ROOTS_DIR}/*.crt)
set(VELMAR_ROOTS_OUTPUT ${VELMAR_GEN_DIR}/support/roots.inc)
add_custom_command(
  OUTPUT ${VELMAR_ROOTS_OUTPUT}
  COMMAND ${VELMAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_roots.py
          --source-dir ${VELMAR_ROOTS_DIR} --out ${VELMAR_ROOTS_OUTPUT}
  DEPENDS ${VELMAR_ROOT_CERTS} ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_roots.py
  COMMENT "Generating the compiled TLS roots")

# The automation tools offered to outside AI tools; the JSON copy feeds the
# outside-client tests.
set(VELMAR_AUTOMATION_TOOLS_OUTPUT ${VELMAR_GEN_DIR}/automation/tool_list.inc)
add_custom_command(
  OUTPUT ${VELMAR_AUTOMATION_TOOLS_OUTPUT} ${VELMAR_GEN_DIR}/automation/tools.json
  COMMAND ${VELMAR_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_automation_tools.py
          --yaml ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/automation_tools.yaml
          --words ${CMAKE_CURRENT_SOURCE_DIR}/src/support/platform_words.hpp
          --cpp ${VELMAR_GEN_DIR}/automation --json ${VELMAR_GEN_DIR}/automation/tools.json
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/automation_tools.yaml
          ${CMAKE_CURRENT_SOURCE_DIR}/src/support/platform_words.hpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_automation_tools.py
  COMMENT "Generating the automation tool list")
