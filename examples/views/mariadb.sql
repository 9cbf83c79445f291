-- The invoice procedure's tables as views over existing_database.sql, for MariaDB. Load it
-- with: mariadb -h host -u owner db < mariadb.sql
-- The company's own tables keep their collation (MariaDB's default utf8mb4_general_ci compares
-- without regard to case or trailing blanks): keys looked up through these views compare so
-- too, see docs/configuration.md.

-- Invoice headers: the procedure selects on CNSFCT (a text) and prints N_FACTURA.
CREATE OR REPLACE VIEW FCT AS
SELECT CAST(id_factura AS CHAR) AS CNSFCT,
       CAST(id_cliente AS CHAR) AS TERCERO,
       CONCAT(prefijo, '-', LPAD(numero, 7, '0')) AS N_FACTURA,
       fecha AS F_FACTURA,
       vencimiento AS F_VENCE,
       dias_credito AS PLAZO,
       notas AS OBSERVACIONES,
       descripcion AS CONCEPTO
  FROM facturas;

-- Invoice items: one amount with its nature ('DB' or 'CR') instead of two columns.
CREATE OR REPLACE VIEW FCTI AS
SELECT CAST(id_factura AS CHAR) AS CNSFCT,
       cuenta AS IMPUTACION,
       CAST(CASE WHEN debito <> 0 THEN debito ELSE credito END AS DOUBLE) AS VALOR,
       CASE WHEN debito <> 0 THEN 'DB' ELSE 'CR' END AS NATURALEZA,
       CAST(tasa_iva AS DOUBLE) AS TASA,
       CASE WHEN anulado THEN '1' ELSE '0' END AS IND_OMITE
  FROM facturas_detalle;

CREATE OR REPLACE VIEW PRO AS
SELECT CAST(id_cliente AS CHAR) AS CODIGO, razon_social AS RAZONSOCIAL, documento AS NIT,
       direccion AS DIRECCION, id_ciudad AS CIUDAD, telefono AS TELEFONOS
  FROM clientes;

CREATE OR REPLACE VIEW CIU AS SELECT id_ciudad AS CODIGO, nombre AS NOMBRE FROM ciudades;

CREATE OR REPLACE VIEW IPF AS
SELECT empresa AS CIA, cuenta AS IMPUTACION, nombre AS DESCRIPCION, impuesto AS INDCPTORET,
       linea AS IND_APLICA, clase AS PYG
  FROM plan_cuentas;

-- The advance accounts, as the variable the procedure looks up for each item's account.
CREATE OR REPLACE VIEW VGSD AS
SELECT DISTINCT 'Cuentas' AS TABLA, cuenta AS CODIGO, 'CUE:Ind_Anticipo' AS VARIABLE,
       '1' AS VALOR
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
       texto AS VALOR, CAST(NULL AS CHAR) AS DESCRIPCION, 'Alfanumerica' AS TIPO
  FROM parametros;

CREATE OR REPLACE VIEW ACCESO AS
SELECT login AS USUARIO, modulo AS APLICACION, programa AS PROCESO FROM permisos;

-- The host connects as an account that may read these views and nothing else. A view reads
-- its tables with its definer's rights, so the account needs no right on the tables themselves.
-- Its password comes from the host's password file or MYSQL_PWD.
CREATE USER IF NOT EXISTS 'fvn27_lector'@'%';
GRANT SELECT ON FCT TO 'fvn27_lector'@'%';
GRANT SELECT ON FCTI TO 'fvn27_lector'@'%';
GRANT SELECT ON PRO TO 'fvn27_lector'@'%';
GRANT SELECT ON CIU TO 'fvn27_lector'@'%';
GRANT SELECT ON IPF TO 'fvn27_lector'@'%';
GRANT SELECT ON VGSD TO 'fvn27_lector'@'%';
GRANT SELECT ON VSV TO 'fvn27_lector'@'%';
GRANT SELECT ON ACCESO TO 'fvn27_lector'@'%';
