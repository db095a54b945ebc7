# tolva_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TZS <zones...>])
tolva_add_test(tst_loghelpers SOURCES tst_loghelpers.cpp)
tolva_add_test(tst_fixnumber SOURCES tst_fixnumber.cpp)
tolva_add_test(tst_checksums SOURCES tst_checksums.cpp LIBS z)
