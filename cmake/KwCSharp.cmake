# C# sources compiled with Debian's mcs (scripts/setup.sh installs it) into
# assemblies for the tests and benchmarks that run script code beside mono.
# Without mcs, KW_MCS is empty and kw_csharp builds nothing; the programs
# that need the assemblies then say so and skip.
find_program(KW_MCS mcs)

# kw_csharp(TARGET KIND OUT_DIR SOURCE...): each source becomes
# OUT_DIR/<name>.dll (KIND library) or OUT_DIR/<name>.exe (KIND exe), all
# built by the custom target TARGET.
function(kw_csharp target kind outdir)
  set(outputs)
  if(KW_MCS)
    set(extension dll)
    if(kind STREQUAL "exe")
      set(extension exe)
    endif()
    foreach(src IN LISTS ARGN)
      get_filename_component(name ${src} NAME_WE)
      set(out ${outdir}/${name}.${extension})
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
        COMMAND ${KW_MCS} -nologo -warn:0 -target:${kind} -out:${out} ${src}
        DEPENDS ${src} VERBATIM)
      list(APPEND outputs ${out})
    endforeach()
  endif()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
