# Sources of tolvacore, relative to daemon/src. One file a line, grouped by folder and sorted.
set(TOLVACORE_SOURCES
    data/agentdata.cpp
    data/cardpaymentinfo.cpp
    data/cashboxstatus.cpp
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
    data/modeldata.cpp
    data/modeldataforms.cpp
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
    docs/regdatavalidator.cpp
    docs/regdoc.cpp
    docs/reregdoc.cpp
    docs/workdocextras.cpp
    docs/workdocsupport.cpp
    docs/xreport.cpp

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
    utils/zip.cpp
)
tolva_check_unique(TOLVACORE_SOURCES "daemon/src/tolvacore_sources.cmake")

# The daemon's archive documents, built apart from the tolvacore objects (tolvaarchivedocs): the
# cashier program, which takes those objects through quillon, has classes of the same names.
set(TOLVAARCHIVEDOCS_SOURCES
    fs/fsarchivereportbase.cpp
)
