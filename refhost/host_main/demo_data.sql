-- The demo database of fvn27-host: a fictional company, its customers, its chart of accounts and
-- a dozen invoices that between them take every path of the invoice print. All names are made
-- up. One script for SQLite and PostgreSQL; texts are UTF-8. A text written across several
-- lines here gets the host's CR LF line ends when the script is loaded. The logo ("Rpt:logo")
-- is added by the program, which draws it beside the database and knows its absolute path.

-- The company's legal header (read by LEERVSV).
INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES
  ('Fct:Resolucion', 'No. 18760000123456', 'Numero de Resolucion Factura', 'Alfanumerica'),
  ('Fct:Fecha_Res', '2025/11/20', 'Fecha de Resolucion Factura', 'Alfanumerica'),
  ('Fct:Razon_Social', 'DISTRIBUIDORA CORALINA DEL SUR S.A.S.', 'RazonSocial de la Empresa', 'Alfanumerica'),
  ('Fct:Razon_Social_Alt', 'CORALINA S.A.S.', 'RazonSocial Alterna de la Empresa', 'Alfanumerica'),
  ('Fct:Nit', '901.234.567 - 8', 'Nit de la Empresa', 'Alfanumerica'),
  ('Fct:Iva_Reg', 'IVA RÉGIMEN COMÚN', 'Iva Regimen Comun', 'Alfanumerica'),
  ('Fct:Direccion', 'Carrera 48 No. 10 - 45 Of. 302', 'Direccion de la Empresa', 'Alfanumerica'),
  ('Fct:Ciudad', 'Puerto Alondra - Caldas - Colombia', 'Ciudad de la Empresa', 'Alfanumerica'),
  ('Fct:Telefono', '(57 6) 5550123', 'Telefono de la Empresa', 'Alfanumerica'),
  ('Fct:Fax', '(57 6) 5550124', 'Fax de la Empresa', 'Alfanumerica'),
  ('Fct:Num_Desde', '00000000001001', 'Numeracion de la Factura Desde', 'Alfanumerica'),
  ('Fct:Num_Hasta', '00000000005000', 'Numeracion de la Factura Hasta', 'Alfanumerica'),
  ('Fct:Contribuyente', 'RESOLUCIÓN No. 000321 DE DIC. 15/2025', 'Resolución Gran Contribuyente', 'Alfanumerica'),
  ('Fct:Retenedor', 'AGENTES RETENEDORES DE IVA', 'Texto de Agente Retenedor de IVA', 'Alfanumerica'),
  -- The company issues electronic invoices, in the tax authority's test environment: invoices
  -- whose code the invoicing service has not stored yet get it computed from the printed figures.
  ('Fct:FE_ClaveTecnica', 'fc8eac422eba16e22ffd8c6f94b3f40a6e38162c', 'Clave Tecnica Factura Electronica', 'Alfanumerica'),
  ('Fct:FE_Ambiente', '2', 'Ambiente Factura Electronica', 'Alfanumerica'),
  ('Fct:FE_Calcular', 'S', 'Calcular CUFE Factura Electronica', 'Alfanumerica'),
  -- What the graphic representation shows besides the code: the numbering's prefix and the
  -- end of its authorization, the usual means of payment (DIAN's code 10, cash) and the
  -- invoicing software's maker.
  ('Fct:FE_Prefijo', 'FV', 'Prefijo de la Numeracion Factura Electronica', 'Alfanumerica'),
  ('Fct:FE_VigenciaHasta', '2027/11/20', 'Vigencia de la Autorizacion de Numeracion', 'Alfanumerica'),
  ('Fct:FE_MedioPago', '10', 'Medio de Pago Factura Electronica', 'Alfanumerica'),
  ('Fct:FE_Software', 'SISTEMAS CONTABLES DEL SUR S.A.S.', 'Fabricante del Software de Facturacion', 'Alfanumerica'),
  ('Fct:FE_SoftwareNit', '900.765.432-1', 'NIT del Fabricante del Software de Facturacion', 'Alfanumerica');

-- The company's branch offices, printed at the foot of every page (read by LEERVSV). Four
-- branches with a fax each; the fifth column is the head office, which has no fax line.
INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES
  ('Fct:Sucursal1_Ciudad', 'PUERTO ALONDRA', 'Ciudad de la Sucursal 1', 'Alfanumerica'),
  ('Fct:Sucursal1_Direccion', 'Calle 21 No. 22-14', 'Direccion de la Sucursal 1', 'Alfanumerica'),
  ('Fct:Sucursal1_Telefono', 'Tel: (6) 555 0131', 'Telefono de la Sucursal 1', 'Alfanumerica'),
  ('Fct:Sucursal1_Fax', 'Fax: (6) 555 0132', 'Fax de la Sucursal 1', 'Alfanumerica'),
  ('Fct:Sucursal2_Ciudad', 'SAN CIPRIANO', 'Ciudad de la Sucursal 2', 'Alfanumerica'),
  ('Fct:Sucursal2_Direccion', 'Carrera 3 No. 8-27', 'Direccion de la Sucursal 2', 'Alfanumerica'),
  ('Fct:Sucursal2_Telefono', 'Tel: (6) 555 0141', 'Telefono de la Sucursal 2', 'Alfanumerica'),
  ('Fct:Sucursal2_Fax', 'Fax: (6) 555 0142', 'Fax de la Sucursal 2', 'Alfanumerica'),
  ('Fct:Sucursal3_Ciudad', 'VILLA ROSALÍA', 'Ciudad de la Sucursal 3', 'Alfanumerica'),
  ('Fct:Sucursal3_Direccion', 'Avenida Sur No. 40-05', 'Direccion de la Sucursal 3', 'Alfanumerica'),
  ('Fct:Sucursal3_Telefono', 'Tel: (6) 555 0151', 'Telefono de la Sucursal 3', 'Alfanumerica'),
  ('Fct:Sucursal3_Fax', 'Fax: (6) 555 0152', 'Fax de la Sucursal 3', 'Alfanumerica'),
  ('Fct:Sucursal4_Ciudad', 'BAHÍA CORAL', 'Ciudad de la Sucursal 4', 'Alfanumerica'),
  ('Fct:Sucursal4_Direccion', 'Calle del Muelle No. 2-90', 'Direccion de la Sucursal 4', 'Alfanumerica'),
  ('Fct:Sucursal4_Telefono', 'Tel: (5) 555 0161', 'Telefono de la Sucursal 4', 'Alfanumerica'),
  ('Fct:Sucursal4_Fax', 'Fax: (5) 555 0162', 'Fax de la Sucursal 4', 'Alfanumerica'),
  ('Fct:Sucursal5_Ciudad', 'OFICINA PRINCIPAL', 'Ciudad de la Sucursal 5', 'Alfanumerica'),
  ('Fct:Sucursal5_Direccion', 'Carrera 48 No. 10-45', 'Direccion de la Sucursal 5', 'Alfanumerica'),
  ('Fct:Sucursal5_Telefono', 'Tel: (6) 555 0123', 'Telefono de la Sucursal 5', 'Alfanumerica');

-- The demo user may run the invoice print of the FACTURAS application.
INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES ('demo', 'FACTURAS', 'FVN27');

-- Cities. The code 17999 of one customer is missing on purpose: that invoice prints no city.
INSERT INTO CIU (CODIGO, NOMBRE) VALUES
  ('17001', 'Puerto Alondra'),
  ('17042', 'San Cipriano de la Loma'),
  ('66170', 'Villa Rosalía'),
  ('76111', 'Santa Inés del Monte'),
  ('05615', 'Bahía Coral');

-- Customers.
INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS) VALUES
  ('C001', 'Ferretería El Tornillo Feliz Ltda.', '800111222-3', 'Calle 12 No. 4 - 56', '17001', '555 0101'),
  ('C002', 'Panadería Doña Aurelia', '52333444-1', 'Carrera 7 No. 21 - 09 Local 2', '17042', '555 0202 / 555 0203'),
  ('C003', 'Confecciones Añil S.A.S.', '900555666-7', 'Avenida del Río No. 33 - 18', '66170', '555 0303'),
  ('C004', 'Distribuciones Órbita Verde', '901777888-9', 'Transversal 5 No. 8 - 40 Bodega 3', '76111', '555 0404'),
  ('C005', 'Café La Montaña Azul', '830999000-2', 'Vereda El Mirador, Km 4', '05615', '555 0505'),
  ('C006', 'Tecnologías Cúspide S.A.S.', '901010203-4', 'Calle 50 No. 30 - 12 Piso 4', '17999', '555 0606'),
  ('C007', 'Agroinsumos El Porvenir', '800404505-6', 'Carrera 2 No. 1 - 99', '17042', '555 0707'),
  ('C008', 'Librería Pájaro Azul', '79606707-5', 'Pasaje Comercial La Ñapa, Local 14', '17001', '555 0808'),
  ('C009', 'Transportes Río Claro Ltda.', '890808909-1', 'Zona Industrial, Manzana C', '66170', '555 0909'),
  ('C010', 'Clínica Veterinaria Huellitas', '901212323-0', 'Diagonal 9 No. 14 - 27', '76111', '555 1010');

-- Chart of accounts of company 01 (and one account of company 02, which company 01 never sees).
-- PYG "IN" marks income; IND_APLICA "1" prints a line, "7" is folded into the printed lines;
-- INDCPTORET "A" marks the IVA accounts.
INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) VALUES
  ('01', '41350501', 'Venta de mercancías al por mayor', '', '1', 'IN'),
  ('01', '41350502', 'Venta de repuestos y accesorios', '', '1', 'IN'),
  ('01', '41550101', 'Servicios de instalación y montaje', '', '1', 'IN'),
  ('01', '42100501', 'Fletes cobrados al cliente', '', '7', 'IN'),
  ('01', '42950501', 'Recargo por empaque especial', '', '7', 'IN'),
  ('01', '24080101', 'IVA generado 19%', 'A', '', ''),
  ('01', '24080102', 'IVA generado 5%', 'A', '', ''),
  ('01', '13050501', 'Clientes nacionales', '', '', ''),
  ('01', '28050501', 'Anticipos recibidos de clientes', '', '', ''),
  ('01', '13551501', 'Retención en la fuente por cobrar', '', '', ''),
  ('02', '41350501', 'Venta de mercancías (compañía 02)', '', '1', 'IN');

-- The advance account, and a variable of another account that is not "1".
INSERT INTO VGSD (TABLA, CODIGO, VARIABLE, VALOR) VALUES
  ('Cuentas', '28050501', 'CUE:Ind_Anticipo', '1'),
  ('Cuentas', '13050501', 'CUE:Ind_Anticipo', '0');

-- The further tables the procedure opens or announces.
INSERT INTO RET (CODIGO, DESCRIPCION) VALUES ('RF01', 'Retención en la fuente por compras');
INSERT INTO GCSS (CODIGO, DESCRIPCION) VALUES ('G01', 'Grupo comercial sur');
INSERT INTO DTS (CODIGO, DESCRIPCION) VALUES ('D01', 'Documento factura de venta');
INSERT INTO WDUM (CODIGO, DESCRIPCION) VALUES ('W01', 'Reservado');
INSERT INTO TRFI (CODIGO, DESCRIPCION) VALUES ('T01', 'Tarifa general');

-- Invoice headers.
INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, CONCEPTO) VALUES
  -- 1001: the plain case: one income line, IVA 19 %, cash.
  ('1001', 'C001', 'FV1001', '2026-11-02', '2026-11-02', 0,
   'Mercancía entregada en bodega del cliente.',
   'Suministro de herramienta manual según pedido No. 4471'),
  -- 1002: several item groups, freight folded into each printed line (so no code is computed),
  -- a 30-day term and a concept of three lines.
  ('1002', 'C002', 'FV1002', '2026-11-03', '2026-12-03', 30,
   'Favor consignar en la cuenta corriente No. 123-45678-9.
Plazo de pago: 30 días.',
   'Venta de hornos y repuestos para panadería.
Instalación y montaje en el local del cliente.
Incluye flete desde Puerto Alondra.'),
  -- 1003: one item left out of the print, and seven observation lines (the footer shows five).
  ('1003', 'C003', 'FV1003', '2026-11-05', '2026-11-05', 0,
   'Línea 1: la mercancía viaja por cuenta y riesgo del comprador.
Línea 2: no se aceptan devoluciones después de 8 días.
Línea 3: revise la mercancía al recibirla.
Línea 4: los precios incluyen empaque estándar.
Línea 5: garantía de 6 meses por defectos de fábrica.
Línea 6: esta línea no cabe en el pie de página.
Línea 7: ni esta tampoco.',
   'Telas de algodón y añil para confección'),
  -- 1004: an advance received earlier lowers the printed line (so no code is computed).
  ('1004', 'C004', 'FV1004', '2026-11-06', '2026-11-21', 15,
   'Se descuenta el anticipo recibido el 20 de octubre.',
   'Pedido de insumos de oficina con anticipo'),
  -- 1005: two header rows with the same number: two invoices print from one selection. The
  -- second one's number ends in a letter: it is outside the authorised numbering, and told.
  ('1005', 'C005', 'FV1005', '2026-11-07', '2026-11-07', 0,
   'Primera de dos facturas con el mismo consecutivo.',
   'Café tostado en grano, lote 17'),
  ('1005', 'C007', 'FV1005B', '2026-11-07', '2026-12-07', 30,
   'Segunda de dos facturas con el mismo consecutivo.',
   'Café tostado en grano, lote 17 (segunda entrega)'),
  -- 1006: a customer whose city code is not in CIU: the city prints blank.
  ('1006', 'C006', 'FV1006', '2026-11-09', '2026-11-09', 0,
   'El código de ciudad del cliente no existe en la tabla de ciudades.',
   'Licencias de software y soporte técnico'),
  -- 1007: two IVA groups (19 % and 5 %): the IVA is their sum, the rate text names both rates,
  -- and the base and amount of each stand in the electronic band.
  ('1007', 'C008', 'FV1007', '2026-11-10', '2027-01-09', 60,
   'Libros exentos de recargo; papelería con IVA general.',
   'Libros de texto y papelería escolar'),
  -- 1008: no item rows at all: one concept line and zero totals.
  ('1008', 'C009', 'FV1008', '2026-11-12', '2026-11-12', 0,
   '',
   'Factura sin ítems (anulada por el área comercial)'),
  -- 1009: an item on an account missing from the chart: it is neither printed nor summed.
  ('1009', 'C010', 'FV1009', '2026-11-13', '2026-11-13', 0,
   'La cuenta 41999999 no existe en el plan de cuentas.',
   'Medicamentos y alimento para mascotas'),
  -- 1010: a concept line longer than a printed line (cut at 99 characters) and a concept that
  -- ends with a line break (its last line prints blank); a 90-day term.
  ('1010', 'C001', 'FV1010', '2026-11-16', '2027-02-14', 90,
   'Observación única.',
   'Este concepto tiene una primera línea muy larga que supera con holgura los noventa y nueve caracteres que caben en una línea impresa.
Segunda línea del concepto.
'),
  -- 1011: debits and credits on one account net to a credit; the line prints its absolute value
  -- (so no code is computed).
  ('1011', 'C002', 'FV1011', '2026-11-17', '2026-11-17', 0,
   'Se anula parcialmente la factura FV1002.

Quedan pendientes 2 unidades.',
   'Ajuste de la venta de repuestos'),
  -- 1012: a customer code that is not in PRO: the run says "Tercero No Encontrado" and prints
  -- nothing of this invoice.
  ('1012', 'C099', 'FV1012', '2026-11-18', '2026-11-18', 0,
   '',
   'Cliente retirado del maestro de terceros');

-- Invoice items. Income and IVA post as credits, the receivable as a debit.
INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES
  ('1001', '13050501', 1190000, 'DB', 0, '0'),
  ('1001', '41350501', 1000000, 'CR', 0, '0'),
  ('1001', '24080101', 190000, 'CR', 19, '0'),

  ('1002', '13050501', 5534000, 'DB', 0, '0'),
  ('1002', '41350501', 3200000, 'CR', 0, '0'),
  ('1002', '41350502', 850000, 'CR', 0, '0'),
  ('1002', '41550101', 400000, 'CR', 0, '0'),
  ('1002', '42100501', 120000, 'CR', 0, '0'),
  ('1002', '24080101', 864000, 'CR', 19, '0'),
  ('1002', '42950501', 100000, 'CR', 0, '0'),

  ('1003', '13050501', 2380000, 'DB', 0, '0'),
  ('1003', '41350501', 2000000, 'CR', 0, '0'),
  ('1003', '41350502', 75000, 'CR', 0, '1'),
  ('1003', '24080101', 380000, 'CR', 19, '0'),

  ('1004', '13050501', 992000, 'DB', 0, '0'),
  ('1004', '28050501', 200000, 'DB', 0, '0'),
  ('1004', '41350501', 1000000, 'CR', 0, '0'),
  ('1004', '24080101', 190000, 'CR', 19, '0'),

  ('1005', '13050501', 535500, 'DB', 0, '0'),
  ('1005', '41350501', 450000, 'CR', 0, '0'),
  ('1005', '24080101', 85500, 'CR', 19, '0'),

  ('1006', '13050501', 4165000, 'DB', 0, '0'),
  ('1006', '41550101', 3500000, 'CR', 0, '0'),
  ('1006', '24080101', 665000, 'CR', 19, '0'),

  ('1007', '13050501', 843000, 'DB', 0, '0'),
  ('1007', '41350501', 600000, 'CR', 0, '0'),
  ('1007', '41350502', 200000, 'CR', 0, '0'),
  ('1007', '24080101', 38000, 'CR', 19, '0'),
  ('1007', '24080102', 5000, 'CR', 5, '0'),

  ('1009', '13050501', 714000, 'DB', 0, '0'),
  ('1009', '41350501', 600000, 'CR', 0, '0'),
  ('1009', '41999999', 90000, 'CR', 0, '0'),
  ('1009', '24080101', 114000, 'CR', 19, '0'),

  ('1010', '13050501', 297500, 'DB', 0, '0'),
  ('1010', '41350502', 250000, 'CR', 0, '0'),
  ('1010', '24080101', 47500, 'CR', 19, '0'),

  ('1011', '41350502', 850000, 'DB', 0, '0'),
  ('1011', '41350502', 1150000, 'CR', 0, '0'),
  ('1011', '24080101', 57000, 'CR', 19, '0'),
  ('1011', '13050501', 357000, 'DB', 0, '0'),

  ('1012', '13050501', 119000, 'DB', 0, '0'),
  ('1012', '41350501', 100000, 'CR', 0, '0'),
  ('1012', '24080101', 19000, 'CR', 19, '0');

-- The electronic invoice's two optional columns: the code the invoicing service returned and the
-- time of issue, in the forms a database may hold it (with its offset, PostgreSQL's short offset,
-- or none, which is read as Colombian time).
ALTER TABLE FCT ADD COLUMN CUFE TEXT;
ALTER TABLE FCT ADD COLUMN H_FACTURA TEXT;
UPDATE FCT SET H_FACTURA = '09:12:44-05:00';
UPDATE FCT SET H_FACTURA = '10:53:10-05' WHERE CNSFCT = '1002';
UPDATE FCT SET H_FACTURA = '16:05:31' WHERE CNSFCT = '1007';

-- 1013: an electronic invoice whose code the invoicing service stored (it is printed as stored,
-- and it agrees with the one computed from the printed figures).
INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, OBSERVACIONES, CONCEPTO, CUFE, H_FACTURA) VALUES
  ('1013', 'C003', 'FV1013', '2026-11-19', '2026-12-19', 30,
   'Factura electrónica validada por la DIAN.',
   'Uniformes de dotación, segundo semestre',
   'e05bd4723919a3b271d851e63300ca079166e6b7a738bcac6e0ba6d1040eda61ab364db08a382584cf29bb3b1ad19239', '11:20:02-05:00');
INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES
  ('1013', '13050501', 2142000, 'DB', 0, '0'),
  ('1013', '41350501', 1800000, 'CR', 0, '0'),
  ('1013', '24080101', 342000, 'CR', 19, '0');
