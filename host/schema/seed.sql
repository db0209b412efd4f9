-- What a fresh host installation holds. Runs once, when the database file is made.

INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, F_NAME, F_STREET, F_ZIP, F_CITY)
VALUES (1, 'MUSTER', 'Musterkunde GmbH', 'Hauptstraße 1', '12345', 'Musterstadt');

-- Task kinds; category 1 marks the internal kinds that the add-in does not offer. The maker's
-- own kind is the one the add-in gives its test reports unless its settings name another.
INSERT INTO EI_TASK_KIND (K_ID, F_DSGN, F_CATEGORY) VALUES
  (1, 'Erstprüfung', 0),
  (2, 'Wiederholungsprüfung', 0),
  (3, 'Prüfung nach Änderung', 0),
  (4, 'Interne Kontrolle', 1),
  (5, 'Torvane', 0);

-- One test plan (a TestSpec record): step groups, their test steps and the work steps they point at.
INSERT INTO EI_TEST_SPEC (K_ID, F_DSGN) VALUES (1, 'Prüfung elektrischer Anlagen');

INSERT INTO EI_TEST_STEP_GROUP (K_ID, K_TEST_SPEC_ID, F_DSGN, F_ORDER) VALUES
  (1, 1, 'Besichtigen', 1),
  (2, 1, 'Erproben', 2),
  (3, 1, 'Messen', 3);

INSERT INTO EI_QWORK_STEP (K_ID, F_DSGN, F_VAR_NAME, F_CUSTOM, F_EXTRA_CHECK_BOX, F_VALUE_TYPE, F_DEFAULT_I, F_DEFAULT_S, F_UNIT) VALUES
  (1, 'Auswahl der Betriebsmittel', 'Q_SELECTION', 0, 0, 1, 0, NULL, NULL),
  (2, 'Schutz- und Überwachungseinrichtungen', 'Q_PROTECTION', 0, 0, 1, 0, NULL, NULL),
  (3, 'Funktion der Schutzeinrichtungen', 'Q_FUNCTION', 0, 1, 1, 0, NULL, NULL);

INSERT INTO EI_MWORK_STEP (K_ID, F_DSGN, F_VAR_NAME, F_CUSTOM, F_EXTRA_CHECK_BOX, F_VALUE_TYPE, F_DEFAULT_I, F_DEFAULT_S, F_UNIT) VALUES
  (1, 'Durchgängigkeit der Schutzleiter', 'M_RLO', 0, 0, 3, 0, NULL, 'Ohm'),
  (2, 'Isolationswiderstand', 'M_RISO', 0, 0, 3, 0, NULL, 'MOhm'),
  (3, 'Schleifenimpedanz', 'M_ZS', 0, 0, 3, 0, NULL, 'Ohm');

INSERT INTO EI_TEST_STEP (K_ID, K_GROUP_ID, K_WORK_STEP_CID, K_WORK_STEP_ID, F_WBE, F_UPPER_LIMIT, F_LOWER_LIMIT, F_POSITIVE_ANSWER, F_POSITIVE_ANSWER_FLAGS, F_ORDER) VALUES
  (1, 1, 511, 1, 0, NULL, NULL, 1, 1, 1),
  (2, 1, 511, 2, 0, NULL, NULL, 1, 1, 2),
  (3, 2, 511, 3, 0, NULL, NULL, 1, 1, 1),
  (4, 3, 512, 1, 1, '1', NULL, 0, 0, 1),
  (5, 3, 512, 2, 1, NULL, '1', 0, 0, 2),
  (6, 3, 512, 3, 1, NULL, NULL, 0, 0, 3);

-- Tasks and the test specifications they use.
INSERT INTO EI_TASK (K_ID, K_TASK_KIND_ID, F_DSGN) VALUES
  (1, 1, 'Erstprüfung'),
  (2, 2, 'Wiederholungsprüfung'),
  (3, 5, 'Prüfung elektrischer Anlagen');

INSERT INTO EI_TASK_TEST_SPEC_ITEM (K_ID, K_TASK_ID, K_SPEC_ID, F_ENABLED, F_ORDER) VALUES
  (1, 1, 1, 1, 1),
  (2, 2, 1, 1, 1),
  (3, 3, 1, 1, 1);

-- The standard facility type (new facilities take it) with its task list.
INSERT INTO EI_FACILITY_TYPE (K_ID, F_NO, F_DSGN, F_COMMENT) VALUES (1, '1', 'Elektrische Anlage', NULL);

INSERT INTO EI_TASK_LIST_ITEM_FACILITY_TYPE (K_ID, K_OWNER_ID, K_TASK_ID, F_ENABLED, F_ORDER) VALUES
  (1, 1, 1, 1, 1),
  (2, 1, 2, 1, 2),
  (3, 1, 3, 1, 3);

-- Standard measuring definitions of the host; the add-in adds its own.
INSERT INTO LU_EI_STD_MEASURING (K_ID, F_DSGN, F_GROUP_DSGN, F_ACRONYM, F_UNIT, F_CUSTOM, F_VALUE_TYPE) VALUES
  (10001, 'Isolationswiderstand', 'Messen', 'RISO', 'MOhm', 0, 3),
  (10002, 'Schleifenimpedanz', 'Messen', 'ZS', 'Ohm', 0, 3);
