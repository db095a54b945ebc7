# tolva_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TZS <zones...>])
tolva_add_test(tst_loghelpers SOURCES tst_loghelpers.cpp)
tolva_add_test(tst_appdirectories SOURCES tst_appdirectories.cpp)
tolva_add_test(tst_loggermanager SOURCES tst_loggermanager.cpp)
