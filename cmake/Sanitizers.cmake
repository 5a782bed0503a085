# The address and undefined-behaviour sanitizers for every target of a QUILLON_SANITIZE build.
if(QUILLON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  # -O1 is the level the sanitizers are documented for and compiles in half the time of -O2 with
  # the instrumentation; -g1 keeps the line tables their reports print and nothing more.
  add_compile_options(-O1 -g1)
endif()
