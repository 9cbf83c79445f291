/* The host's C interface as the invoice procedure sees it: shared variables, record buffers,
 * the data library and the five host services. The host's own libraries export these symbols;
 * libfvn27.so links against them and never defines any of them. C types only, so that a host
 * written in any language can provide them. Every text is Windows-1252.
 *
 * Text fields come in two shapes, declared with the two macros below:
 *   FVN_FIXED(NAME, n)  a text of exactly n bytes, blank padded on the right, no terminator;
 *   FVN_ZTEXT(NAME, n)  a zero-terminated text of capacity n (at most n - 1 bytes).
 * In C both are plain char arrays. In C++ they are the value types of platform/text/fixed_text.h,
 * which have exactly the same layout (one char array, alignment 1) and carry the cutting and
 * padding rules.
 *
 * Language: C11 or later, or C++17 or later (the C++ view's text types use std::string_view).
 * An older C++ stops at the check below with its own message.
 *
 * Texts passed as arguments: a "const char*" is zero-terminated unless its comment gives it a
 * length. O_VERIFI's USER and PROCESS are zero-terminated; its APPLICATION is the 12 bytes of
 * KEL:APLICACION, blank padded, with no terminator (a zero among them ends it early). Results go
 * into (OUT, OUT_CAP) buffers, always terminated, and the function answers the full length.
 *
 * Dates are day numbers of the proleptic Gregorian calendar (the Gregorian rules carried back
 * before 1582): day 1 is 1 January of the year 1, so 1970-01-01 is 719163, 2000-01-01 is 730120
 * and 9999-12-31, the last, is 3652059; 0 means "no date". A date D days after another has a
 * number D greater, so subtracting two gives the days between them.
 *
 * Threads: every accessor and every data library call works on the calling thread's own
 * instance (a host keeps them in thread-local storage), and the procedure keeps nothing between
 * calls. A host may call FVN27 on several threads at once, each thread with its own selection,
 * variables, platform settings and database connection; the call runs wholly on the calling
 * thread and calls the host's functions only on it. The desktop window back end serves the first
 * thread that opens it; every other thread gets the batch back end. */
#ifndef FVN27_HOST_FVN27_HOST_H
#define FVN27_HOST_FVN27_HOST_H

#if defined(__cplusplus) && __cplusplus < 201703L
#error "host/fvn27_host.h needs C++17 or later (or C11 or later)"
#endif

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "platform/text/fixed_text.h"
#define FVN_FIXED(NAME, N) ::fvn::FixedText<N> NAME
#define FVN_ZTEXT(NAME, N) ::fvn::ZText<N> NAME
extern "C" {
#else
#define FVN_FIXED(NAME, N) char NAME[N]
#define FVN_ZTEXT(NAME, N) char NAME[N]
#endif

/* ---------------------------------------------------------------------------------------------
 * Shared variables, one instance per host thread.
 * ------------------------------------------------------------------------------------------- */

/* Capacity of one entry of the selection queue GLO:QGCIG (an invoice number). */
#define FVN_QGCIG_ENTRY_CAP 41

/* The GLO: globals and the two Global bytes. */
typedef struct FvnGlobals {
  FVN_ZTEXT(CIAUSR, 21);  /* the user's current company code */
  int32_t FECHA;          /* today's date as a day number (see the top), stamped on entry */
  int32_t HORA;           /* time of day in hundredths of a second since midnight */
  int32_t TREG;           /* progress percentage of the invoice run */
  uint8_t GlobalRequest;  /* set to 0 on entry */
  uint8_t GlobalResponse; /* 1 after a run, 2 otherwise; the device dialog sets 1 on confirm */
} FvnGlobals;

/* The KEL: framework variables: identity of the run and the device dialog's print settings. */
typedef struct FvnKel {
  FVN_FIXED(APLICACION, 12); /* application id for the access check */
  FVN_ZTEXT(USUARIO, 31);    /* user id for the access check */
  FVN_FIXED(PROCESO, 25);    /* process id; blank after the dialog means "abandoned" */
  FVN_FIXED(DESTINO, 9);     /* "Disco", "Archivo", "MetaFile" or another word */
  FVN_ZTEXT(GENPRINT, 31);   /* the generic (file) printer used by "Disco" */
  FVN_FIXED(SAVPRINTER, 30); /* receives the device that "Disco" replaced */
  FVN_FIXED(TMPFILE, 60);    /* base path of every output file */
  int16_t NCOPIAS;           /* number of copies */
  uint8_t SLCFONT;           /* nonzero: every element of the form gets the font below */
  FVN_FIXED(TYPEFACE, 20);
  int32_t FONTSIZE;  /* points */
  int32_t FONTCOLOR; /* 0x00BBGGRR */
  int32_t FONTSTYLE; /* weight (100..900), plus FVN_FONTSTYLE_ITALIC for italic */
  uint8_t LANDSCAPE; /* nonzero: landscape */
} FvnKel;

#define FVN_FONTSTYLE_ITALIC 0x1000

/* Answers of the preview when no person is asked. */
#define FVN_PREVIEW_ASK 0
#define FVN_PREVIEW_PRINT 1
#define FVN_PREVIEW_CLOSE 2

/* Window back ends. */
#define FVN_UI_AUTO 0
#define FVN_UI_BATCH 1
#define FVN_UI_TERMINAL 2
#define FVN_UI_GUI 3

/* The longest WORK_DIR whose captured pages' names (WORK_DIR/fvn27p-XXXXXX/page-NNNNNN.wmf) fit
 * the 254 characters of the procedure's file name variable; a longer one captures no page. */
#define FVN_WORK_DIR_MAX 224

/* Settings that belong to the platform rather than to the procedure, owned by the host per
 * thread so that two threads can print to different places at the same time. */
typedef struct FvnPlatformSettings {
  FVN_ZTEXT(PRINTER, 256);      /* current printer device: a CUPS destination; empty = default */
  uint8_t PRINT_TO_FILE;        /* nonzero: the printer writes its job into PRINT_FILE */
  FVN_ZTEXT(PRINT_FILE, 256);   /* output file of print-to-file */
  int16_t COPIES;               /* the printer's number of copies */
  uint8_t PREVIEW_ANSWER;       /* FVN_PREVIEW_* */
  uint8_t UI;                   /* FVN_UI_* */
  FVN_ZTEXT(WORK_DIR, 256);     /* folder for captured page images; empty = the system's temp;
                                   at most FVN_WORK_DIR_MAX characters */
  FVN_ZTEXT(STATS_FILE, 256);   /* when not empty, the library appends its stage timings to this
                                   file at the end of a call */
  FVN_ZTEXT(DATA_DIR, 256);     /* the run-time data folder (fonts/fonts.conf and the faces);
                                   empty = share/fvn27 found beside libfvn27.so. Read at a
                                   call; the first call that loads the fonts decides for the
                                   process */
  FVN_ZTEXT(REPORT_FILE, 256);  /* when not empty, the library writes the report of the call to
                                   this file, made anew (docs/run-report.md) */
  /* When not NULL, the batch back end hands each line it would write on standard error to this
   * function instead, on the calling thread, with BATCH_LINE_CONTEXT: KIND is FVN_LINE_MESSAGE
   * for a message box and FVN_LINE_PROGRESS for the progress window's message line; LINE is
   * UTF-8, without a line end, and lives only for the call. */
  void (*BATCH_LINE)(void* context, int32_t kind, const char* line);
  void* BATCH_LINE_CONTEXT;
  /* When not NULL, the library hands every line of the run report to this function as it
   * writes it, on the calling thread, with REPORT_LINE_CONTEXT, whether or not REPORT_FILE names
   * a file: TEXT is SIZE bytes of UTF-8 (not zero-terminated), one piece of a line, and LINE_END
   * is nonzero on the empty piece that ends each line. A long line comes in several pieces. */
  void (*REPORT_LINE)(void* context, const char* text, size_t size, int32_t line_end);
  void* REPORT_LINE_CONTEXT;
  /* Nonzero: the call is a part of a run that the host publishes itself through the commit step
   * (docs/integration.md). The output step then publishes nothing under KEL:TMPFILE but stages:
   * "MetaFile" leaves each captured page as KEL:TMPFILE, its place in the call in six digits and
   * ".wmf", without numbers or a page list, and the report's output line gives the pages captured
   * ("pages"). Other destinations write as always, into the names the host gave; one PDF for
   * the call (or the printer's file) also names, in its catalog, the font file and the codes
   * of each face it shows, for the host's join to embed each face once. Calls of one process
   * of at most 800 invoices each whose PDFs lie in folders of one folder (FOLDER/1/p.pdf,
   * FOLDER/2/p.pdf, ...) learn the form's fixed part together, so that the join keeps each
   * form object once. */
  uint8_t STAGE_ONLY;
  /* Nonzero: the host takes any warning of the run (run report lines "warning", and printed
   * invoices told about) for a run that did not go as it should; fvn27-host then exits 3. The
   * library itself prints the same either way. */
  uint8_t STRICT;
  /* The language of the messages the library shows an operator: "en" (or any text starting with
   * "en") for English, anything else for Spanish, the language they are written in. The form's
   * own texts are Spanish in every language. The reference host sets it on every thread from
   * LC_ALL, LC_MESSAGES and LANG (the first set and not empty), read once at its start. */
  FVN_ZTEXT(LANGUAGE, 16);
} FvnPlatformSettings;

/* Kinds of the lines handed to BATCH_LINE. */
#define FVN_LINE_MESSAGE 0
#define FVN_LINE_PROGRESS 1

/* Accessors: each returns the calling thread's instance (never NULL). */
FvnGlobals* KEL55_Globals(void);
FvnKel* KEL55_Kel(void);
FvnPlatformSettings* KEL55_Platform(void);

/* The selection queue GLO:QGCIG of the calling thread. Positions are 1-based. */
int32_t KEL55_QgcigCount(void);
/* Copies entry POS into OUT (capacity FVN_QGCIG_ENTRY_CAP); 0 on success, nonzero when there
 * is no such entry. */
int32_t KEL55_QgcigGet(int32_t pos, char* out);

/* ---------------------------------------------------------------------------------------------
 * Host services.
 * ------------------------------------------------------------------------------------------- */

/* Access check: nonzero when USER may run PROCESS of APPLICATION. USER and PROCESS are
 * zero-terminated; APPLICATION is 12 bytes, blank padded, without a terminator. */
uint8_t O_VERIFI(const char* user, const char* application, const char* process);

/* The output-device dialog: fills the print settings of KEL55_Kel(), sets GlobalResponse to 1
 * on confirmation, blanks KEL:PROCESO when the user abandons. */
void O_GETDEV(void);

/* Presence bits of LEERVSV's optional arguments (after the key). */
#define LEERVSV_FLAG 0x01
#define LEERVSV_DESCRIPTION 0x02
#define LEERVSV_TYPE 0x04
#define LEERVSV_DEFAULT 0x08
#define LEERVSV_EXTRA1 0x10
#define LEERVSV_EXTRA2 0x20

/* Reads a system variable: its value, or DEFAULT_VALUE when it has none. Arguments whose bit is
 * absent from PRESENT are not passed (their pointers may be NULL). The value goes to OUT
 * (capacity OUT_CAP, always terminated); the result is the value's full length, so a caller can
 * tell that it was cut. */
size_t LEERVSV(char* out, size_t out_cap, const char* key, uint8_t flag, const char* description,
               const char* type_word, const char* default_value, const char* extra1,
               const char* extra2, uint32_t present);

/* VALUE written as an SQL string literal that no value can break out of. Result and cutting as
 * for LEERVSV. */
size_t FNSQLFMT(char* out, size_t out_cap, const char* value);

/* NUMBER in Spanish words followed by the currency words ("TREINTA PESOS M/CTE"). */
size_t O_LETRAS(char* out, size_t out_cap, int32_t number);

/* ---------------------------------------------------------------------------------------------
 * The data library: tables, record buffers, keys and operations.
 * ------------------------------------------------------------------------------------------- */

typedef enum DqTable {
  DQ_FCT = 1,
  DQ_FCTI,
  DQ_PRO,
  DQ_CIU,
  DQ_IPF,
  DQ_VGSD,
  DQ_RET,
  DQ_GCSS,
  DQ_DTS,
  DQ_WDUM,
  DQ_TRFI
} DqTable;

typedef enum DqKey {
  DQ_KEY_PROLLAVE = 1,       /* PRO: CODIGO */
  DQ_KEY_CIULLAVE,           /* CIU: CODIGO */
  DQ_KEY_IPFLLAVE,           /* IPF: CIA, IMPUTACION */
  DQ_KEY_VGSDIDENTIFICADOR   /* VGSD: TABLA, CODIGO, VARIABLE */
} DqKey;

/* Results of the operations. */
#define DQ_OK 0
#define DQ_NOT_FOUND 1   /* lookup found no record */
#define DQ_NO_MORE_ROWS 2 /* fetch: the statement has no further row */
#define DQ_READ_ERROR 3  /* a row or statement could not be read; DQ55_LastError tells why */
#define DQ_REFUSED 4     /* a statement the data library will not run (not one read-only query) */
#define DQ_NOT_OPEN 5    /* no connection, or no statement sent to the table */
#define DQ_CONNECTION_LOST 6 /* the connection broke: no later operation on it can succeed */

/* Dates (F_FACTURA, F_VENCE) are day numbers: 1 is 1 January of the year 1, 0 is "no date"
 * (see the top). */

typedef struct DqFct { /* invoice header */
  FVN_ZTEXT(CNSFCT, 41);
  FVN_ZTEXT(TERCERO, 21);
  FVN_ZTEXT(N_FACTURA, 17);
  int32_t F_FACTURA;
  int32_t F_VENCE;
  int32_t PLAZO;
  FVN_ZTEXT(OBSERVACIONES, 4001);
  FVN_ZTEXT(CONCEPTO, 4001);
  /* Electronic invoice, optional columns: the code as the invoicing service returned it, and
   * the time of issue ("10:53:10-05:00", "10:53:10-05" or "10:53:10"). */
  FVN_ZTEXT(CUFE, 129);
  FVN_ZTEXT(H_FACTURA, 33);
  /* Optional too: the invoice's means of payment, DIAN's code ("10", "48"). */
  FVN_ZTEXT(MEDIO_PAGO, 11);
} DqFct;

typedef struct DqFcti { /* invoice item */
  FVN_ZTEXT(CNSFCT, 41);
  FVN_ZTEXT(IMPUTACION, 41);
  double VALOR;
  FVN_ZTEXT(NATURALEZA, 11);
  double TASA;
  FVN_ZTEXT(IND_OMITE, 11);
} DqFcti;

typedef struct DqPro { /* third party (customer) */
  FVN_ZTEXT(CODIGO, 21);
  FVN_ZTEXT(RAZONSOCIAL, 201);
  FVN_ZTEXT(NIT, 21);
  FVN_ZTEXT(DIRECCION, 161);
  FVN_ZTEXT(CIUDAD, 6);
  FVN_ZTEXT(TELEFONOS, 36);
} DqPro;

typedef struct DqCiu { /* city */
  FVN_ZTEXT(CODIGO, 6);
  FVN_ZTEXT(NOMBRE, 161);
} DqCiu;

typedef struct DqIpf { /* account catalogue */
  FVN_ZTEXT(CIA, 21);
  FVN_ZTEXT(IMPUTACION, 31);
  FVN_ZTEXT(DESCRIPCION, 101);
  FVN_ZTEXT(INDCPTORET, 11);
  FVN_ZTEXT(IND_APLICA, 2);
  FVN_ZTEXT(PYG, 11);
} DqIpf;

typedef struct DqVgsd { /* system variables attached to entities */
  FVN_ZTEXT(TABLA, 21);
  FVN_ZTEXT(CODIGO, 21);
  FVN_ZTEXT(VARIABLE, 21);
  FVN_ZTEXT(VALOR, 256);
} DqVgsd;

typedef struct DqOther { /* RET, GCSS, DTS, WDUM, TRFI: opened or announced, never read */
  FVN_ZTEXT(CODIGO, 21);
  FVN_ZTEXT(DESCRIPCION, 101);
} DqOther;

/* Record buffers of the calling thread. */
DqFct* DQ55_FCT(void);
DqFcti* DQ55_FCTI(void);
DqPro* DQ55_PRO(void);
DqCiu* DQ55_CIU(void);
DqIpf* DQ55_IPF(void);
DqVgsd* DQ55_VGSD(void);
DqOther* DQ55_Other(DqTable table); /* RET, GCSS, DTS, WDUM, TRFI; NULL for the others */

/* Relation manager: open and close (argument 0 in this procedure). File manager: announce use
 * (argument 2). Results are codes above; the procedure does not look at them. */
int32_t DQ55_Open(DqTable table, int32_t mode);
int32_t DQ55_Close(DqTable table, int32_t mode);
int32_t DQ55_Use(DqTable table, int32_t mode);

/* Every text field blank (empty), every number zero. */
void DQ55_Clear(DqTable table);

/* Looks up the record whose key fields stand in the buffer; DQ_OK fills the buffer. */
int32_t DQ55_Fetch(DqTable table, DqKey key);

/* Keyed read with error test: as DQ55_Fetch; DQ55_ErrorCode tells the outcome afterwards. */
int32_t DQ55_Get(DqTable table, DqKey key);
int32_t DQ55_ErrorCode(void);

/* Sends STATEMENT (one read-only SELECT) to TABLE; later DQ55_Next calls return its rows. */
int32_t DQ55_SendSQL(DqTable table, const char* statement);

/* Whether the result of the last statement sent to TABLE has a column named COLUMN (compared
 * without regard to case): 1 when it has, 0 when it has not, -1 when no statement is open. */
int32_t DQ55_HasColumn(DqTable table, const char* column);

/* Fetches the next row of TABLE's statement into its buffer: DQ_OK, DQ_NO_MORE_ROWS, or an
 * error (DQ_READ_ERROR, DQ_REFUSED, DQ_NOT_OPEN). */
int32_t DQ55_Next(DqTable table);

/* The message of the calling thread's last failed operation, Windows-1252, into OUT; returns
 * its full length. Empty after a success. */
size_t DQ55_LastError(char* out, size_t out_cap);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* FVN27_HOST_FVN27_HOST_H */
