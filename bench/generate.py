#!/usr/bin/env python3
"""Benchmark data: a SQLite database of N invoices as a month of sales would leave them.

Every invoice has 3 to 6 item rows (receivable, income lines, sometimes freight folded into the
lines, sometimes an advance, IVA at 19 % or 5 %), a concept of one to three lines and up to four
observation lines, so that each one fills exactly one page. Texts are Spanish with accents (UTF-8
in the database). The company's header lives in VSV, with "Rpt:logo" naming a full-colour
262 x 142 PNG drawn here. The data is fixed by the seed, so two runs give the same database.

  generate.py DB [-n N] [--seed S]          writes DB (replaced) and DB's logo beside it
  generate.py DB --wide ITEMS ACCOUNTS      one invoice of ITEMS item rows spread over ACCOUNTS
                                            income accounts of its own, instead of the month
  generate.py --pg-script DB OUT.sql        the same data as a psql script (schema + COPY)
  generate.py --mysql-script DB OUT.sql     the same data as a script for MariaDB's client
                                            (db/schema-mysql.sql + INSERT)

Only the standard library: sqlite3, zlib and struct.
"""

import argparse
import datetime
import os
import random
import sqlite3
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "db", "schema.sql")
MYSQL_SCHEMA = os.path.join(HERE, "..", "db", "schema-mysql.sql")
TABLES = ["VSV", "ACCESO", "CIU", "PRO", "IPF", "VGSD", "RET", "GCSS", "DTS", "WDUM", "TRFI",
          "FCT", "FCTI"]

# ---------------------------------------------------------------------------------------------
# The logo: an RGB PNG written by hand (signature, IHDR, one IDAT, IEND).


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def logo_png(width=262, height=142):
    """A diagonal colour gradient with a disc, a band and a frame: full colour on every row, so
    that a page format storing it as a plain bitmap pays its whole size."""
    rows = bytearray()
    cx, cy, r2 = width * 0.28, height * 0.5, (height * 0.36) ** 2
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            red = (x * 255) // (width - 1)
            green = (y * 255) // (height - 1)
            blue = 255 - ((x + y) * 255) // (width + height - 2)
            if (x - cx) ** 2 + (y - cy) ** 2 <= r2:
                red, green, blue = 250, 196 - (y % 7) * 4, 40 + (x % 11) * 3
            elif 0.55 * width <= x <= 0.92 * width and 0.42 * height <= y <= 0.58 * height:
                red, green, blue = 20 + (x % 5) * 9, 60, 140 + (y % 9) * 10
            if x < 4 or y < 4 or x >= width - 4 or y >= height - 4:
                red, green, blue = 30, 30, 90
            rows += bytes((red, green, blue))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + png_chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# Master data.

COMPANY = [
    ("Fct:Resolucion", "No. 18764000998877", "Numero de Resolucion Factura"),
    ("Fct:Fecha_Res", "2026/01/15", "Fecha de Resolucion Factura"),
    ("Fct:Razon_Social", "COMERCIALIZADORA ANDINA DEL PACÍFICO S.A.S.", "RazonSocial de la Empresa"),
    ("Fct:Razon_Social_Alt", "ANDINA PACÍFICO S.A.S.", "RazonSocial Alterna de la Empresa"),
    ("Fct:Nit", "901.456.789 - 1", "Nit de la Empresa"),
    ("Fct:Iva_Reg", "IVA RÉGIMEN COMÚN", "Iva Regimen Comun"),
    ("Fct:Direccion", "Avenida Bolívar No. 23 - 61 Piso 2", "Direccion de la Empresa"),
    ("Fct:Ciudad", "Santa Lucía - Risaralda - Colombia", "Ciudad de la Empresa"),
    ("Fct:Telefono", "(57 6) 5551200", "Telefono de la Empresa"),
    ("Fct:Fax", "(57 6) 5551201", "Fax de la Empresa"),
    ("Fct:Num_Desde", "00000000100001", "Numeracion de la Factura Desde"),
    ("Fct:Num_Hasta", "00000000300000", "Numeracion de la Factura Hasta"),
    ("Fct:Contribuyente", "RESOLUCIÓN No. 000412 DE FEB. 03/2026", "Resolución Gran Contribuyente"),
    ("Fct:Retenedor", "AGENTES RETENEDORES DE IVA", "Texto de Agente Retenedor de IVA"),
]

CITY_NAMES = [
    "Santa Lucía", "San José del Guaviare", "Bahía Solano", "Villa de Leyva", "Medellín",
    "Bogotá D.C.", "Cúcuta", "Ibagué", "Popayán", "Montería", "Quibdó", "Tuluá", "Girón",
    "Envigado", "Itagüí", "Zipaquirá", "Chía", "Facatativá", "Sogamoso", "Duitama", "Neiva",
    "Pitalito", "Florencia", "Yopal", "Riohacha", "Maicao", "Sincelejo", "Magangué", "Ciénaga",
    "Fundación", "Apartadó", "Turbo", "Caucasia", "Rionegro", "La Ceja", "Marinilla",
    "Guatapé", "Jericó", "Salento", "Filandia",
]

TRADES = ["Ferretería", "Panadería", "Distribuciones", "Confecciones", "Droguería", "Papelería",
          "Cafetería", "Almacén", "Comercializadora", "Tecnologías", "Agroinsumos", "Librería",
          "Transportes", "Clínica Veterinaria", "Cerrajería", "Lavandería", "Óptica",
          "Carpintería", "Repuestos", "Floristería"]
NAMES = ["El Tornillo Feliz", "Doña Aurelia", "Añil", "Órbita Verde", "La Montaña Azul",
         "Cúspide", "El Porvenir", "Pájaro Azul", "Río Claro", "Huellitas", "San Martín",
         "La Esperanza", "Los Andes", "El Güipil", "Peña Blanca", "La Ñapa", "Santa Inés",
         "El Maizal", "Las Acacias", "Mar Caribe", "La Colina", "El Cóndor", "Alborada",
         "Nueva Era", "Brisas del Río"]
FORMS = ["Ltda.", "S.A.S.", "S.A.", "& Cía.", "E.U."]
STREETS = ["Calle", "Carrera", "Avenida", "Transversal", "Diagonal", "Circular"]
PLACES = ["Local", "Bodega", "Oficina", "Piso", "Interior", "Apto."]

# (account, description, tax concept, application, class); company 01.
ACCOUNTS = [
    ("41350501", "Venta de mercancías al por mayor", "", "1", "IN"),
    ("41350502", "Venta de repuestos y accesorios", "", "1", "IN"),
    ("41350503", "Venta de equipos de cómputo y periféricos", "", "1", "IN"),
    ("41550101", "Servicios de instalación y montaje", "", "1", "IN"),
    ("41550102", "Servicio técnico y mantenimiento preventivo", "", "1", "IN"),
    ("41750101", "Capacitación y asesoría en sitio", "", "1", "IN"),
    ("42100501", "Fletes cobrados al cliente", "", "7", "IN"),
    ("42950501", "Recargo por empaque especial", "", "7", "IN"),
    ("24080101", "IVA generado 19%", "A", "", ""),
    ("24080102", "IVA generado 5%", "A", "", ""),
    ("13050501", "Clientes nacionales", "", "", ""),
    ("28050501", "Anticipos recibidos de clientes", "", "", ""),
]
INCOME = [a[0] for a in ACCOUNTS if a[3] == "1"]
FOLDED = [a[0] for a in ACCOUNTS if a[3] == "7"]

CONCEPTS = [
    "Suministro de mercancía según pedido No. {n}",
    "Venta de repuestos para maquinaria de panadería",
    "Instalación y montaje en el local del cliente",
    "Incluye transporte desde la bodega de Santa Lucía",
    "Mantenimiento preventivo trimestral, orden de servicio {n}",
    "Equipos de cómputo con garantía de un año",
    "Capacitación del personal en el uso de los equipos",
    "Entrega parcial; el saldo se despacha la próxima semana",
    "Artículos de papelería y útiles de oficina",
    "Cotización aprobada por el área de compras el {d}",
]
OBSERVATIONS = [
    "Favor consignar en la cuenta corriente No. 123-45678-9 del Banco Nacional.",
    "La mercancía viaja por cuenta y riesgo del comprador.",
    "No se aceptan devoluciones después de ocho días.",
    "Revise la mercancía al recibirla; después no se atienden reclamos.",
    "Garantía de seis meses por defectos de fábrica.",
    "Esta factura se asimila en sus efectos a una letra de cambio.",
    "Pago en efectivo únicamente en nuestras oficinas.",
]


def master_rows(rng, customers, cities):
    city_codes = ["%05d" % (5001 + 97 * k) for k in range(cities)]
    ciu = [(code, CITY_NAMES[k % len(CITY_NAMES)] + ("" if k < len(CITY_NAMES) else " %d" % k))
           for k, code in enumerate(city_codes)]
    pro = []
    for k in range(customers):
        name = "%s %s %s" % (rng.choice(TRADES), rng.choice(NAMES), rng.choice(FORMS))
        nit = "%d.%03d.%03d-%d" % (rng.randint(800, 901), rng.randint(0, 999),
                                   rng.randint(0, 999), rng.randint(0, 9))
        address = "%s %d No. %d - %02d %s %d" % (rng.choice(STREETS), rng.randint(1, 120),
                                                 rng.randint(1, 99), rng.randint(1, 99),
                                                 rng.choice(PLACES), rng.randint(1, 40))
        phones = "555 %04d" % rng.randint(0, 9999)
        if rng.random() < 0.3:
            phones += " - 310 555 %04d" % rng.randint(0, 9999)
        pro.append(("T%05d" % (k + 1), name, nit, address, rng.choice(city_codes), phones))
    return ciu, pro


# ---------------------------------------------------------------------------------------------
# Invoices.


def money(rng, low, high):
    value = rng.randrange(low, high, 100)
    if rng.random() < 0.2:
        value += rng.choice((0.25, 0.5, 0.75))
    return float(value)


def invoice_rows(rng, k, customers, month_start):
    """One header row and its 3 to 6 item rows."""
    cnsfct = "%07d" % (k + 1)
    day = month_start + datetime.timedelta(days=(k * 30) // max(1, customers["count"]) % 30)
    plazo = rng.choice((0, 0, 0, 15, 30, 30, 60, 90))
    vence = day + datetime.timedelta(days=plazo)
    customer = "T%05d" % rng.randint(1, customers["total"])

    n_items = rng.randint(3, 6)
    extra = n_items - 3  # beyond the receivable, one income line and the IVA
    incomes = rng.sample(INCOME, 1 + min(extra, rng.randint(0, 2)))
    extra -= len(incomes) - 1
    items = []
    base = 0.0
    for account in incomes:
        value = money(rng, 80_000, 4_000_000)
        base += value
        items.append((account, value, "CR", 0.0))
    if extra > 0:
        value = money(rng, 10_000, 150_000)
        base += value
        items.append((rng.choice(FOLDED), value, "CR", 0.0))
        extra -= 1
    advance = 0.0
    if extra > 0:
        advance = float(rng.randrange(50_000, 500_000, 1000))
        items.append(("28050501", advance, "DB", 0.0))
        extra -= 1
    rate = 19.0 if rng.random() < 0.85 else 5.0
    iva = round(base * rate / 100.0, 2)
    items.append(("24080101" if rate == 19.0 else "24080102", iva, "CR", rate))
    items.append(("13050501", round(base + iva - advance, 2), "DB", 0.0))
    while extra > 0:  # a second income line on an account already used: one group, two rows
        value = money(rng, 20_000, 300_000)
        items.insert(1, (incomes[0], value, "CR", 0.0))
        extra -= 1
    rng.shuffle(items)

    lines = rng.randint(1, 3)
    concept = "\r\n".join(rng.choice(CONCEPTS).format(n=rng.randint(1000, 9999),
                                                      d=day.strftime("%d/%m/%Y"))
                          for _ in range(lines))
    observations = "\r\n".join(rng.sample(OBSERVATIONS, rng.randint(0, 4)))
    header = (cnsfct, customer, "FV-%07d" % (k + 1), day.isoformat(), vence.isoformat(), plazo,
              observations, concept)
    fcti = [(cnsfct, account, value, nature, rate_, "0") for account, value, nature, rate_ in items]
    return header, fcti


def wide_invoice(cur, items, accounts):
    """One invoice whose ITEMS rows fall on ACCOUNTS accounts, in no order: the size of one
    invoice's grouping, apart from everything else."""
    rng = random.Random(items * 31 + accounts)
    codes = ["4136%04d" % k for k in range(accounts)]
    cur.executemany("INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) "
                    "VALUES ('01', ?, ?, '', '1', 'IN')",
                    [(code, "Ingreso %d" % k) for k, code in enumerate(codes)])
    cur.execute("INSERT INTO FCT VALUES ('W000001', 'T00001', 'FV-W000001', '2026-11-30', "
                "'2026-11-30', 0, '', 'Factura de muchos renglones')")
    rows = [("W000001", codes[k % accounts], float(rng.randrange(1000, 100000, 100)), "CR", 0.0,
             "0") for k in range(items)]
    rng.shuffle(rows)
    cur.executemany("INSERT INTO FCTI VALUES (?, ?, ?, ?, ?, ?)", rows)


def create(db_path, count, seed, wide=None):
    rng = random.Random(seed)
    if os.path.exists(db_path):
        os.remove(db_path)
    logo = os.path.abspath(os.path.splitext(db_path)[0] + "-logo.png")
    with open(logo, "wb") as f:
        f.write(logo_png())

    con = sqlite3.connect(db_path)
    with open(SCHEMA, encoding="utf-8") as f:
        con.executescript(f.read())
    n_customers = max(20, min(2000, count // 20))
    ciu, pro = master_rows(rng, n_customers, 40)
    cur = con.cursor()
    cur.executemany("INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (?, ?, ?, ?)",
                    [(k, v, d, "Alfanumerica") for k, v, d in COMPANY] +
                    [("Rpt:logo", logo, "Logo de los reportes", "Alfanumerica")])
    cur.execute("INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES "
                "('demo', 'FACTURAS', 'FVN27')")
    cur.executemany("INSERT INTO CIU (CODIGO, NOMBRE) VALUES (?, ?)", ciu)
    cur.executemany("INSERT INTO PRO VALUES (?, ?, ?, ?, ?, ?)", pro)
    cur.executemany("INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) "
                    "VALUES ('01', ?, ?, ?, ?, ?)", ACCOUNTS)
    cur.executemany("INSERT INTO VGSD (TABLA, CODIGO, VARIABLE, VALOR) VALUES (?, ?, ?, ?)",
                    [("Cuentas", "28050501", "CUE:Ind_Anticipo", "1"),
                     ("Cuentas", "13050501", "CUE:Ind_Anticipo", "0")])
    for table, code, text in (("RET", "RF01", "Retención en la fuente por compras"),
                              ("GCSS", "G01", "Grupo comercial occidente"),
                              ("DTS", "D01", "Documento factura de venta"),
                              ("WDUM", "W01", "Reservado"), ("TRFI", "T01", "Tarifa general")):
        cur.execute("INSERT INTO %s (CODIGO, DESCRIPCION) VALUES (?, ?)" % table, (code, text))

    if wide:
        wide_invoice(cur, *wide)
        count = 0
    customers = {"total": n_customers, "count": count}
    month = datetime.date(2026, 11, 1)
    batch_fct, batch_fcti = [], []
    for k in range(count):
        header, items = invoice_rows(rng, k, customers, month)
        batch_fct.append(header)
        batch_fcti.extend(items)
        if len(batch_fct) >= 5000 or k == count - 1:
            cur.executemany("INSERT INTO FCT VALUES (?, ?, ?, ?, ?, ?, ?, ?)", batch_fct)
            cur.executemany("INSERT INTO FCTI VALUES (?, ?, ?, ?, ?, ?)", batch_fcti)
            batch_fct, batch_fcti = [], []
    con.commit()
    con.execute("ANALYZE")
    con.close()
    return logo


# ---------------------------------------------------------------------------------------------
# The same data for PostgreSQL, as a psql script.


def copy_field(value):
    if value is None:
        return "\\N"
    if isinstance(value, float):
        return repr(value)
    text = str(value)
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r"))


def pg_script(db_path, out_path):
    con = sqlite3.connect(db_path)
    with open(SCHEMA, encoding="utf-8") as f:
        schema = f.read()
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("SET client_encoding = 'UTF8';\nSET client_min_messages = warning;\n"
                  "\\set ON_ERROR_STOP on\n")
        out.write("DROP TABLE IF EXISTS %s;\n" % ", ".join(TABLES))
        out.write(schema + "\n")
        for table in TABLES:
            cols = [row[1] for row in con.execute("PRAGMA table_info(%s)" % table)]
            out.write("COPY %s (%s) FROM stdin;\n" % (table, ", ".join(cols)))
            for row in con.execute("SELECT %s FROM %s" % (", ".join(cols), table)):
                out.write("\t".join(copy_field(v) for v in row) + "\n")
            out.write("\\.\n")
        out.write("ANALYZE;\n")
    con.close()


# ---------------------------------------------------------------------------------------------
# The same data for MariaDB, as a script for its client: the session keeps backslashes ordinary,
# as the data library's does, so a literal is its quotes doubled.


def mysql_value(value):
    if value is None:
        return "NULL"
    if isinstance(value, (int, float)):
        return repr(value)
    return "'" + str(value).replace("'", "''") + "'"


def mysql_script(db_path, out_path):
    con = sqlite3.connect(db_path)
    with open(MYSQL_SCHEMA, encoding="utf-8") as f:
        schema = f.read()
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write("SET NAMES utf8mb4;\n"
                  "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                  "'NO_BACKSLASH_ESCAPES');\n")
        out.write("DROP TABLE IF EXISTS %s;\n" % ", ".join(TABLES))
        out.write(schema + "\n")
        for table in TABLES:
            cols = [row[1] for row in con.execute("PRAGMA table_info(%s)" % table)]
            rows = con.execute("SELECT %s FROM %s" % (", ".join(cols), table))
            while True:
                batch = rows.fetchmany(2000)
                if not batch:
                    break
                out.write("INSERT INTO %s (%s) VALUES\n" % (table, ", ".join(cols)))
                out.write(",\n".join("(" + ", ".join(mysql_value(v) for v in row) + ")"
                                     for row in batch))
                out.write(";\n")
        out.write("ANALYZE TABLE %s;\n" % ", ".join(TABLES))
    con.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("db")
    p.add_argument("out", nargs="?", help="with --pg-script: the psql script to write")
    p.add_argument("-n", "--count", type=int, default=10000)
    p.add_argument("--seed", type=int, default=27)
    p.add_argument("--wide", type=int, nargs=2, metavar=("ITEMS", "ACCOUNTS"),
                   help="one invoice of ITEMS rows over ACCOUNTS accounts instead of the month")
    p.add_argument("--pg-script", action="store_true",
                   help="write the data of an existing DB as a psql script")
    p.add_argument("--mysql-script", action="store_true",
                   help="write the data of an existing DB as a script for MariaDB's client")
    args = p.parse_args()
    if args.pg_script or args.mysql_script:
        if not args.out:
            p.error("--pg-script and --mysql-script need DB and OUT.sql")
        (pg_script if args.pg_script else mysql_script)(args.db, args.out)
        return 0
    if args.wide:
        if min(args.wide) < 1:
            p.error("--wide needs at least one item and one account")
        logo = create(args.db, 1, args.seed, args.wide)
        print("generate: one invoice of %d items over %d accounts in %s" % (*args.wide, args.db))
        return 0
    if args.count < 1:
        p.error("the number of invoices must be at least 1")
    logo = create(args.db, args.count, args.seed)
    print("generate: %d invoices in %s, logo %s" % (args.count, args.db, logo))
    return 0


if __name__ == "__main__":
    sys.exit(main())
