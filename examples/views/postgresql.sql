-- The invoice procedure's tables as views over existing_database.sql, for PostgreSQL: the tables'
-- owner's part. Names are unquoted, so they are stored in lower case, as the procedure's unquoted
-- statements ask for them. The reading role fvn27_lector must exist first: an administrator makes
-- it with postgresql-admin.sql. Then the owner loads this file:
--   psql -v ON_ERROR_STOP=1 -f postgresql.sql postgresql://owner@host/db

-- Invoice headers: the procedure selects on CNSFCT (a text) and prints N_FACTURA.
CREATE OR REPLACE VIEW FCT AS
SELECT id_factura::text AS CNSFCT,
       id_cliente::text AS TERCERO,
       prefijo || '-' || lpad(numero::text, 7, '0') AS N_FACTURA,
       fecha AS F_FACTURA,
       vencimiento AS F_VENCE,
       dias_credito AS PLAZO,
       notas AS OBSERVACIONES,
       descripcion AS CONCEPTO
  FROM facturas;

-- Invoice items: one amount with its nature ('DB' or 'CR') instead of two columns.
CREATE OR REPLACE VIEW FCTI AS
SELECT id_factura::text AS CNSFCT,
       cuenta AS IMPUTACION,
       (CASE WHEN debito <> 0 THEN debito ELSE credito END)::double precision AS VALOR,
       CASE WHEN debito <> 0 THEN 'DB' ELSE 'CR' END AS NATURALEZA,
       tasa_iva::double precision AS TASA,
       CASE WHEN anulado THEN '1' ELSE '0' END AS IND_OMITE
  FROM facturas_detalle;

CREATE OR REPLACE VIEW PRO AS
SELECT id_cliente::text AS CODIGO, razon_social AS RAZONSOCIAL, documento AS NIT,
       direccion AS DIRECCION, id_ciudad AS CIUDAD, telefono AS TELEFONOS
  FROM clientes;

CREATE OR REPLACE VIEW CIU AS SELECT id_ciudad AS CODIGO, nombre AS NOMBRE FROM ciudades;

CREATE OR REPLACE VIEW IPF AS
SELECT empresa AS CIA, cuenta AS IMPUTACION, nombre AS DESCRIPCION, impuesto AS INDCPTORET,
       linea AS IND_APLICA, clase AS PYG
  FROM plan_cuentas;

-- The advance accounts, as the variable the procedure looks up for each item's account.
CREATE OR REPLACE VIEW VGSD AS
SELECT DISTINCT 'Cuentas'::text AS TABLA, cuenta AS CODIGO, 'CUE:Ind_Anticipo'::text AS VARIABLE,
       '1'::text AS VALOR
  FROM plan_cuentas
 WHERE es_anticipo;

-- The company's settings under the keys the procedure reads; the others keep their defaults.
CREATE OR REPLACE VIEW VSV AS
SELECT CASE nombre
         WHEN 'empresa.nombre' THEN 'Fct:Razon_Social'
         WHEN 'empresa.nit' THEN 'Fct:Nit'
         WHEN 'empresa.ciudad' THEN 'Fct:Ciudad'
         WHEN 'sucursal.1.ciudad' THEN 'Fct:Sucursal1_Ciudad'
         WHEN 'sucursal.1.telefono' THEN 'Fct:Sucursal1_Telefono'
       END AS CLAVE,
       texto AS VALOR, NULL::text AS DESCRIPCION, 'Alfanumerica'::text AS TIPO
  FROM parametros;

CREATE OR REPLACE VIEW ACCESO AS
SELECT login AS USUARIO, modulo AS APLICACION, programa AS PROCESO FROM permisos;

-- The host connects as fvn27_lector, which may read these views and nothing else. A view reads
-- its tables with its owner's rights, so the role needs no right on the tables themselves.
GRANT SELECT ON FCT, FCTI, PRO, CIU, IPF, VGSD, VSV, ACCESO TO fvn27_lector;
