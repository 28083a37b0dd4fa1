# tovik_shipped_binary(target): link a binary that goes into the release the way it has to be to
# load on any distribution a musician runs, not just the build machine.
#  - The C++ runtime is linked in: an older system's libstdc++ lacks the GLIBCXX versions we
#    need, and a plug-in must not share its runtime with the host's.
#  - Unused sections are dropped. Beyond size, this is what keeps the binary off newer glibc:
#    the static libstdc++ carries std::random_device (random.o, dragged in by the old-ABI string
#    instantiations that every std::logic_error pulls), which calls arc4random from glibc 2.36.
#    Nothing of ours reaches it, so it only survives if dead code is kept.
#  - Only libraries whose symbols are used end up needed, whatever the toolchain's default is.
# tests/plugin/check-binary-floor.sh checks the result on every build.
# Instrumented builds keep the default runtime: the sanitizer runtimes bring their own
# expectations of it.
function(tovik_shipped_binary target)
  if(TOVIK_SANITIZE OR TOVIK_FUZZ OR TOVIK_TSAN)
    return()
  endif()
  target_link_options(${target} PRIVATE
    -static-libstdc++ -static-libgcc
    -Wl,--exclude-libs,ALL
    -Wl,--gc-sections
    -Wl,--as-needed)
endfunction()

# The libraries a shipped binary may need: glibc's own (libdl, libpthread and librt are folded
# into libc from 2.34 on, but an older build machine still names them) and the GUI's
# ABI-stable system libraries. A binary without a GUI gets the first list only.
set(TOVIK_SYSTEM_LIBS_BASE
  libc.so.6 libm.so.6 ld-linux-x86-64.so.2 libdl.so.2 libpthread.so.0 librt.so.1)
set(TOVIK_SYSTEM_LIBS_GUI
  ${TOVIK_SYSTEM_LIBS_BASE}
  libX11.so.6 libXext.so.6 libxcb.so.1 libcairo.so.2 libfreetype.so.6 libfontconfig.so.1)
# The oldest glibc a shipped binary has to load on (Ubuntu 22.04, Fedora 36).
set(TOVIK_GLIBC_FLOOR 2.35)
