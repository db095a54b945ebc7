// The register command set of FsWrapper, one list that the class declarations of both builds
// take inside their class body (so no include guard). Every command runs on the build's exec.
// clang-format cannot see the class around the list: it keeps the list as written.
// clang-format off

public:
    fs::RepCode getFsStatus(std::optional<FsStatus> &status);

    // Documents: a start opens one in the storage, sendDocumentStlv fills it, the matching
    // commit closes it and gives its number and fiscal sign; cancelDocument drops it.
    fs::RepCode registrationStart(quint8 kind, quint8 version, bool print);
    // The OFD INN goes as twelve "0" characters when the work mode has the offline bit; the
    // reasons only when given. docNumber and fiscalCode stay as they are when the command fails.
    fs::RepCode registrationCommit(const QDateTime &dt, const Inn &ownerInn,
                                   const RegNumber &regNumber, quint8 taxes, quint8 mode,
                                   quint8 extMode, const Inn &ofdInn, qint32 &docNumber,
                                   quint32 &fiscalCode,
                                   const std::optional<quint32> &reasons = std::nullopt);
    fs::RepCode cycleOpenStart(const QDateTime &dt, bool print);
    // Reads what the reply holds; a failed command leaves the out-parameters as they are.
    fs::RepCode cycleOpenCommit(quint16 &cycle, qint32 &docNumber, quint32 &fiscalCode);
    fs::RepCode cycleCloseStart(const QDateTime &dt, bool print);
    fs::RepCode cycleCloseCommit(quint16 &cycle, qint32 &docNumber, quint32 &fiscalCode,
                                 quint32 &flag);
    fs::RepCode receiptStart(const QDateTime &dt, bool print, bool secondFlag);
    fs::RepCode correctionStart(const QDateTime &dt, bool print, bool secondFlag);
    // A total that does not fit 5 bytes gives 0x1FB and nothing is sent.
    fs::RepCode receiptCommit(const QDateTime &dt, quint8 operationType, const FixNumber &total,
                              quint16 &receiptNumber, qint32 &docNumber, quint32 &fiscalCode);
    fs::RepCode calcReportStart(const QDateTime &dt, bool print);
    fs::RepCode calcReportCommit(quint32 &docNumber, quint32 &fiscalCode, quint32 &notSentDocs,
                                 QDate &firstNotSentDate);
    fs::RepCode fsCloseStart(bool print);
    fs::RepCode fsCloseCommit(const QDateTime &dt, const RegNumber &regNumber, qint32 &docNumber,
                              quint32 &fiscalCode);
    fs::RepCode cancelDocument();
    fs::RepCode sendDocumentData(const QByteArray &data);
    // The raw records in blocks of at most 1024 bytes, never splitting a record; a larger
    // record travels alone.
    fs::RepCode sendDocumentStlv(const Tlv::Stlv &tlvs);
    fs::RepCode cleanDebugFs();

    // Archive: documents by number, tickets, registrations and their parameters.
    fs::RepCode findDocument(qint32 number, PFsArchiveReportBase &doc, const QStringList &lines,
                             bool print);
    fs::RepCode findLastDocument(int type, int fromNumber, const FsFullStatus &status,
                                 PFsArchiveReportBase &doc);
    fs::RepCode getOfdTicket(qint32 number, QSharedPointer<OfdTicketInfo> &ticket, bool print);
    fs::RepCode readWord42(quint16 &value);
    fs::RepCode findRegDocument(quint8 regNumber, PFsArchiveReportBase &doc,
                                const QStringList &lines, bool print);
    // A reply that is not one well-formed record leaves the record empty and still gives 0.
    fs::RepCode readRegParam(quint8 regNumber, quint16 tag, Tlv &tlv);
    fs::RepCode readTlvDoc(quint32 number, quint16 &docType, Tlv::Stlv &tlvs);
    fs::RepCode printFsDocument(qint32 number);
    // Prints a registration's result in TLV form; 0 (left out of the data) means the latest.
    fs::RepCode printFsRegDocument(quint8 number);
    // The registration's parameters of FfdTagList; on failure the data stay as they were.
    fs::RepCode readRegData(quint8 regNumber, RegData &data);
    // Fills the given document: a RegDoc for a registration, a ReRegDoc for a re-registration.
    fs::RepCode readRegDoc(quint8 regNumber, BaseRegDoc *doc);

    // Printer: text in pieces of at most 2000 characters cut at line feeds, each after the same
    // 4-byte head (line spacing, alignment, font, style).
    fs::RepCode printLines(quint8 lineSpacing, quint8 alignment, quint8 font, quint8 style,
                           const QString &text);
    fs::RepCode sendPrinterCmd(const QByteArray &data);
    fs::RepCode cutPaper();
    fs::RepCode printImage(quint8 alignment, bool flag, const PrintBitmap &bitmap);
    fs::RepCode printBarcode(quint8 symbology, quint8 alignment, bool flag, const QString &text);
    fs::RepCode printQrCode(quint8 alignment, bool flag, const QString &text);

    // The register itself: shift times, catalogues, clock, identity, settings, cash drawer.
    fs::RepCode readCycleDts(QDateTime &open, QDateTime &close);
    fs::RepCode readDirectory(quint8 catalogue, quint8 index, QByteArray &record);
    fs::RepCode writeDirectory(quint8 catalogue, const QByteArray &record);
    // The register's wall-clock time as a local date-time.
    fs::RepCode readDt(QDateTime &clock);
    // Sets the register's clock to the wall-clock time of the argument.
    fs::RepCode writeDt(const QDateTime &clock);
    fs::RepCode readModelData(ModelData &model);
    fs::RepCode readDsn(QString &versionText, quint32 &versionCode, qint64 &value,
                        QByteArray &deviceSerial);
    fs::RepCode readFirmwareVersion(QString &version);
    // A non-zero decimal once trimmed, of at most 8 characters (the daemon) or 20 (the service
    // tool), else 0x116 and nothing is sent.
    fs::RepCode writeSerial(const QString &serial);
    fs::RepCode readFrSettings(quint8 number, QByteArray &value);
    fs::RepCode writeFrSettings(quint8 number, const QByteArray &value);
    fs::RepCode readCashStatus(CashStatusData &cash);
    fs::RepCode cashIn(const FixNumber &amount);
    fs::RepCode cashOut(const FixNumber &amount);
    fs::RepCode send1B1(quint8 kind, const QByteArray &data);
    fs::RepCode send1B2(qint32 value);
    fs::RepCode getPrinterStatus();
    fs::RepCode readPrinterSettings(quint8 number, QByteArray &value);
    fs::RepCode writePrinterSettings(quint8 number, const QByteArray &value);

    // Storage status and counters.
    fs::RepCode getFsNumber(QString &number);
    fs::RepCode getFsLifeTime(std::optional<FsLifeTime> &lifeTime);
    // The type flag is true before the call.
    fs::RepCode getFsVersion(QString &version, bool &type);
    fs::RepCode getErrorDump(QByteArray &dump);
    fs::RepCode getFfdVersions(quint8 &current, quint8 &supported);
    // days is -1 until read.
    fs::RepCode getExpiredDays(quint32 &days, const QDateTime &dt);
    fs::RepCode getMemResource(std::optional<FsMemResourceInfo> &info);
    fs::RepCode getFsRelease(QString &release);
    fs::RepCode getCycleStatus(std::optional<CycleStatus> &cycle);
    fs::RepCode getTransportState(std::optional<FsTransportState> &state);
    fs::RepCode setConnectionStatus(bool connected);
    fs::RepCode cancelMessageReading();
    // The record is cleared first and keeps the type whatever the reply.
    fs::RepCode getCounters(quint8 type, FsCounters &counters);
    // Reads the parts the summary lacks (all of the first eight when it is in error); the
    // outcome is also stored as the summary's error. The registration's words are the
    // caller's alone: the notification state is read for a fiscal storage only when flags
    // have no offline mode and flags1290 name marked goods.
    fs::RepCode getFullFsStatus(FsFullStatus &status, fs::RegFlags flags,
                                const RegistrationFlags1290 &flags1290);

    // Exchange with the operator and the marking service.
    fs::RepCode readMessageForOfd(QByteArray &message);
    fs::RepCode readNotification(QByteArray &notification);
    fs::RepCode sendOfdTicket(const QByteArray &ticket, quint8 &fsCode, quint8 &ofdCode, Tlv &tlv,
                              QByteArray &errorDump);
    fs::RepCode sendNotificationTicket(const QByteArray &ticket, quint8 &status, Tlv::Stlv &list);
    FsOfdResponse execOfdCmd(const OfdFsCmd &cmd);

    // Marking codes.
    fs::RepCode getLabelsCheckState(FsLabelsCheckState &state);
    // A storage that does not know the question (0x501) answers false, result 0.
    fs::RepCode b0(bool &flag);
    // At most 255 code bytes, else 0x33 and nothing is sent.
    fs::RepCode b1(fdf::LabelCodeType type, const QByteArray &code, quint8 pos91, quint8 pos92,
                   fdf::LabelCodeCheckFsResult &result, fdf::LabelCodeCheckFsStatus &status);
    fs::RepCode b1(const LabelCode &code, fdf::LabelCodeCheckFsResult &result,
                   fdf::LabelCodeCheckFsStatus &status);
    // Mode 1 keeps the code just checked, mode 0 drops it; value changes only on a reply byte
    // to a mode other than 0.
    fs::RepCode b2(quint8 mode, quint32 &value);
    fs::RepCode b2();
    fs::RepCode b3();
    fs::RepCode b5(const QDateTime &moment, const Tlv::Stlv &records, QByteArray &request);
    fs::RepCode b6(const QByteArray &answer, int &status, Tlv::Stlv &records);
    fs::RepCode b7(quint8 mode, QByteArray records, quint16 &rejectedTag);
    fs::RepCode b7Mode1(const Tlv &record, quint16 &rejectedTag);
    fs::RepCode b7Mode2(const Tlv &record, quint16 &rejectedTag);
    fs::RepCode b7Mode3(const Tlv::Stlv &records, quint16 &rejectedTag);
    fs::RepCode b7ForOperation(const Tlv &codeRecord, const Tlv &itemRecord,
                               const Tlv::Stlv &checkRecords, quint16 &rejectedTag);
    fs::RepCode getNotificationsState(std::optional<FsNotificationsState> &state);
    fs::RepCode cancelNotification();

    // Marking-check keys and the export of offline notifications.
    fs::RepCode getKeysAddress(bool wantStatus, fs::KeysStatus &status, QString &address);
    fs::RepCode getKeysData(const QDateTime &moment, QByteArray &request);
    fs::RepCode writeKeysData(const QByteArray &answer, quint8 &detail, quint16 &answerCode,
                              QString &text);
    fs::RepCode getOfflineNotificationsState(quint8 mode, FsOfflineNotificationsInfo &state);
    fs::RepCode beginOfflineNotification(quint8 mode, quint16 &length, quint32 &number);
    fs::RepCode readOfflineNotificationBlock(quint16 offset, quint16 length, QByteArray &block,
                                             quint16 &rejectedTag);
    fs::RepCode getUnconfirmedNotifications(quint16 &count, quint32 &number);
    fs::RepCode confirmOfflineNotification(quint32 number, quint16 crc);

private:
    // Runs a command whose data are its cashier prefix (if it takes one) and params.
    fs::RepCode command(quint16 code, const QByteArray &params, FsRep &rep,
                        const FsRwTimeout &timeout);
    fs::RepCode command(quint16 code, const QByteArray &params, const FsRwTimeout &timeout);
    // A numbered register or printer setting (0x140, 0x1C1); the value only on success.
    fs::RepCode readSetting(quint16 code, quint8 number, QByteArray &value);
    // The commands 0x15 and 0x17, logged with the password as zero bytes.
    fs::RepCode receiptKindStart(quint16 code, const QDateTime &dt, bool print, bool secondFlag);
    // The parameters of FfdTagList one by one; 0x508 skips a tag. critical logs failures.
    fs::RepCode readRegParams(quint8 regNumber, Tlv::Stlv &tlvs, bool critical);
    // The reading of a message in blocks: start, block, end and cancel commands.
    struct BlockRead;
    fs::RepCode readInBlocks(const BlockRead &read, QByteArray &message);
    // 0xB7 and 0x1B7: the run, the log lines and the rejected tag.
    fs::RepCode handOverMarked(quint16 code, const QByteArray &data, int mode,
                               const Tlv::Stlv &sent, quint16 &rejectedTag);
    // The cashier prefix bytes: cashier byte, then the password little-endian.
    static QByteArray prefixBytes(quint8 cashier, quint32 password);
    // The serial write 0x13F of a text that, once trimmed, holds digits only, a non-zero 64-bit
    // value and at most maxSize characters; else 0x116 and nothing is sent.
    fs::RepCode writeSerialOfSize(const QString &serial, int maxSize);
    // How a full status read takes a failing command.
    struct FullStatusRules
    {
        // Stores the failing command's code in the status.
        void (*recordError)(FsFullStatus &status, fs::RepCode code);
        // Every failing command but the expiry days stops the read, recorded. Otherwise a
        // failing version or release read stops it unrecorded, a failing shift dates or
        // register serial read is passed over, and the read ends with error 0 and the code of
        // the last command run.
        bool everyFailureStops;
    };
    fs::RepCode readFullFsStatus(FsFullStatus &status, fs::RegFlags flags,
                                 const RegistrationFlags1290 &flags1290,
                                 const FullStatusRules &rules);
// clang-format on
