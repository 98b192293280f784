# --- vst3sdk: the VST 3 SDK interfaces and helper classes ---------------------
# Built from the copy that Debian's juce-modules-source-data installs; nothing
# of it lives in this repository. Its own files are compiled without our
# warnings, and its headers reach our code as system headers.
set(VORN_VST3_SDK_DIR /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
    CACHE PATH "Folder holding the VST 3 SDK (pluginterfaces, base, public.sdk)")
if(NOT EXISTS ${VORN_VST3_SDK_DIR}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "No VST 3 SDK in ${VORN_VST3_SDK_DIR}: run scripts/setup "
                      "(package juce-modules-source-data)")
endif()

set(_sdk ${VORN_VST3_SDK_DIR})
set(VORN_VST3_SDK_SOURCES
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)

# What the subset leaves undefined is ours: the view and run-loop identifiers.
add_library(vst3sdk STATIC ${VORN_VST3_SDK_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/PlugViewInterfaceIds.cpp)
set_source_files_properties(${VORN_VST3_SDK_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(vst3sdk SYSTEM PUBLIC ${_sdk})
target_compile_definitions(vst3sdk PUBLIC RELEASE=1)
# Its interfaces are reference counted and never deleted through a base
# pointer, so they have no virtual destructors; classes implementing them
# would warn for every one.
target_compile_options(vst3sdk INTERFACE -Wno-non-virtual-dtor)
target_link_libraries(vst3sdk PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
