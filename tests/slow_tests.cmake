# Read by ctest after a test program's list of cases (see kw_discover_tests):
# kw_slow_tests(COST_FILE LABELS CASE...) gives the label "slow", beside
# LABELS, to every case that took ten seconds or more on average in this
# build's earlier runs, as ctest's own record of their times
# (Testing/Temporary/CTestCostData.txt: name, runs, average seconds) says.
# A fresh build has no record: its first run labels nothing slow.
function(kw_slow_tests cost_file labels)
  if(NOT EXISTS "${cost_file}")
    return()
  endif()
  set(cases ${ARGN})
  file(STRINGS "${cost_file}" slow REGEX "^[^ ]+ [0-9]+ [1-9][0-9]+")
  foreach(line IN LISTS slow)
    string(REGEX REPLACE " .*" "" name "${line}")
    # (ctest reads this file under old policies: no IN_LIST.)
    list(FIND cases "${name}" at)
    if(NOT at EQUAL -1)
      set_tests_properties("${name}" PROPERTIES LABELS "${labels};slow")
    endif()
  endforeach()
endfunction()
