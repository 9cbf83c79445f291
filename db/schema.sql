-- The host's tables that the invoice procedure reads, and the host's own VSV and ACCESO.
-- One script for SQLite and PostgreSQL: names unquoted, texts without length limits (the data
-- library cuts them to its buffers), dates as DATE (ISO 'YYYY-MM-DD' text in SQLite).
-- Statements are separated by semicolons at the end of a line; no semicolon inside a statement.

CREATE TABLE IF NOT EXISTS FCT (
  CNSFCT TEXT,
  TERCERO TEXT,
  N_FACTURA TEXT,
  F_FACTURA DATE,
  F_VENCE DATE,
  PLAZO INTEGER,
  OBSERVACIONES TEXT,
  CONCEPTO TEXT
);
-- A company that issues electronic invoices adds two optional columns (a table without them
-- prints as before): the code the invoicing service returned and the time of issue, HH:MM:SS
-- with or without its offset.
--   ALTER TABLE FCT ADD COLUMN CUFE TEXT;
--   ALTER TABLE FCT ADD COLUMN H_FACTURA TEXT;
-- An invoice number may stand on more than one header row, so the index is not unique.
CREATE INDEX IF NOT EXISTS FCT_CNSFCT ON FCT (CNSFCT);

CREATE TABLE IF NOT EXISTS FCTI (
  CNSFCT TEXT,
  IMPUTACION TEXT,
  VALOR DOUBLE PRECISION,
  NATURALEZA TEXT,
  TASA DOUBLE PRECISION,
  IND_OMITE TEXT
);
CREATE INDEX IF NOT EXISTS FCTI_CNSFCT ON FCTI (CNSFCT);

CREATE TABLE IF NOT EXISTS PRO (
  CODIGO TEXT PRIMARY KEY,
  RAZONSOCIAL TEXT,
  NIT TEXT,
  DIRECCION TEXT,
  CIUDAD TEXT,
  TELEFONOS TEXT
);

-- Delivery by e-mail (fvn27-host deliver) reads two more optional columns: the buyer's addresses,
-- separated by ';', and the electronic invoice's attached document (the XML itself).
--   ALTER TABLE PRO ADD COLUMN EMAIL TEXT;
--   ALTER TABLE FCT ADD COLUMN XML_ADJUNTO TEXT;

CREATE TABLE IF NOT EXISTS CIU (
  CODIGO TEXT PRIMARY KEY,
  NOMBRE TEXT
);

CREATE TABLE IF NOT EXISTS IPF (
  CIA TEXT,
  IMPUTACION TEXT,
  DESCRIPCION TEXT,
  INDCPTORET TEXT,
  IND_APLICA TEXT,
  PYG TEXT,
  PRIMARY KEY (CIA, IMPUTACION)
);

CREATE TABLE IF NOT EXISTS VGSD (
  TABLA TEXT,
  CODIGO TEXT,
  VARIABLE TEXT,
  VALOR TEXT,
  PRIMARY KEY (TABLA, CODIGO, VARIABLE)
);

CREATE TABLE IF NOT EXISTS RET (CODIGO TEXT, DESCRIPCION TEXT);
CREATE TABLE IF NOT EXISTS GCSS (CODIGO TEXT, DESCRIPCION TEXT);
CREATE TABLE IF NOT EXISTS DTS (CODIGO TEXT, DESCRIPCION TEXT);
CREATE TABLE IF NOT EXISTS WDUM (CODIGO TEXT, DESCRIPCION TEXT);
CREATE TABLE IF NOT EXISTS TRFI (CODIGO TEXT, DESCRIPCION TEXT);

-- The host's system variables (LEERVSV) and its access rights (O_VERIFI).
CREATE TABLE IF NOT EXISTS VSV (
  CLAVE TEXT PRIMARY KEY,
  VALOR TEXT,
  DESCRIPCION TEXT,
  TIPO TEXT
);

CREATE TABLE IF NOT EXISTS ACCESO (
  USUARIO TEXT,
  APLICACION TEXT,
  PROCESO TEXT,
  PRIMARY KEY (USUARIO, APLICACION, PROCESO)
);
