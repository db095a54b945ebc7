# Sources of tolvacore, relative to daemon/src. One file a line, grouped by folder and sorted.
# The files that build on no header the service tool replaces: one compilation (tolvacore_obj)
# serves the daemon, the client library and the service tool.
set(TOLVACORE_SOURCES
    data/agentdata.cpp
    data/cardpaymentinfo.cpp
    data/cashier.cpp
    data/cashstatusdata.cpp
    data/coreapiconst.cpp
    data/coreapiresult.cpp
    data/coreregdata.cpp
    data/coretransaction.cpp
    data/devicestatus.cpp
    data/fdfdisplaynames.cpp
    data/fdfnames.cpp
    data/incomingreg.cpp
    data/labelcheckdata.cpp
    data/labelcheckresult.cpp
    data/ofdsettings.cpp
    data/productcode.cpp
    data/quantityfraction.cpp
    data/ravelsessiondata.cpp
    data/receipt.cpp
    data/receiptdataclasses.cpp
    data/receiptoperation.cpp
    data/regdata.cpp
    data/registrationflags1290.cpp
    data/regnumber.cpp
    data/regreasons.cpp
    data/simplereceiptoperation.cpp
    data/tax.cpp

    docs/basedatavalidator.cpp
    docs/basedoc.cpp
    docs/basedocfactory.cpp
    docs/baseregdoc.cpp
    docs/calcreportdoc.cpp
    docs/cycleclosedoc.cpp
    docs/cycleopendoc.cpp
    docs/dochtml.cpp
    docs/docpages.cpp
    docs/fsclosedoc.cpp
    docs/receiptdoc.cpp
    docs/regdoc.cpp
    docs/reregdoc.cpp
    docs/workdocextras.cpp
    docs/workdocsupport.cpp

    fs/archivelayout.cpp
    fs/archivemaps.cpp
    fs/cyclestatus.cpp
    fs/fscodecname.cpp
    fs/fscorrectioncounters.cpp
    fs/fscorrectionoperationcounters.cpp
    fs/fscounters.cpp
    fs/fsfullstatus.cpp
    fs/fslabelscheckstate.cpp
    fs/fslifetime.cpp
    fs/fsmemresourceinfo.cpp
    fs/fsnotificationsstate.cpp
    fs/fsofdresponse.cpp
    fs/fsofflinenotificationsinfo.cpp
    fs/fsoperationcounters.cpp
    fs/fsshortcounters.cpp
    fs/fsshortoperationcounters.cpp
    fs/fsstatus.cpp
    fs/fstotalcounters.cpp
    fs/fstransportstate.cpp
    fs/ofdfscmd.cpp
    fs/statushtml.cpp
    fs/ticketresult.cpp
    fs/tlv.cpp

    print/documentblock.cpp
    print/printbitmap.cpp
    print/printformat.cpp
    print/textprinterdocument.cpp

    print/bbcode/barcodenames.cpp

    processing/processingqueue.cpp

    utils/abstractworker.cpp
    utils/abstractworkercontroller.cpp
    utils/abstractworkerthread.cpp
    utils/accesspassword.cpp
    utils/appdirectories.cpp
    utils/cp866.cpp
    utils/descipher.cpp
    utils/fixedmath.cpp
    utils/fixnumber.cpp
    utils/formatutils.cpp
    utils/inn.cpp
    utils/labelcode.cpp
    utils/localizationmanager.cpp
    utils/loggermanager.cpp
    utils/loghelpers.cpp
    utils/logsafe.cpp
    utils/productcodecreator.cpp
    utils/quitonsignal.cpp
    utils/transliteration.cpp
    utils/udpportbind.cpp
    utils/zip.cpp
)

# The files that include data/modeldata.h (tolvacore_model_obj): the service tool compiles them
# again against its own ModelData.
set(TOLVACORE_MODEL_SOURCES
    data/cashboxstatus.cpp
    data/modeldata.cpp
    data/modeldataforms.cpp

    docs/regdatavalidator.cpp
    docs/xreport.cpp
)
set(tolvacore_all ${TOLVACORE_SOURCES} ${TOLVACORE_MODEL_SOURCES})
tolva_check_unique(tolvacore_all "daemon/src/tolvacore_sources.cmake")
unset(tolvacore_all)

# The daemon's archive documents, built apart from the tolvacore objects (tolvaarchivedocs): the
# cashier program, which takes those objects through quillon, has classes of the same names.
set(TOLVAARCHIVEDOCS_SOURCES
    fs/fsarchivereportbase.cpp
)
