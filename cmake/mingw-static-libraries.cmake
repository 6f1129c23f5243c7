# Read after CMake's Windows-GNU platform files: a library name resolves to libNAME.a only,
# never to an import library (libNAME.dll.a) that would need a DLL beside the .exe.
set(CMAKE_FIND_LIBRARY_SUFFIXES ".a")
