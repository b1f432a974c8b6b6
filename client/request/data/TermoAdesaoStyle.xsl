<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- The adhesion form's page, made from TermoAdesao.xml. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="ISO-8859-1" indent="yes"/>

<xsl:template match="/termo">
<html>
<head>
<title>Termo de Ades&#227;o ao Conv&#234;nio</title>
</head>
<body>
<h2 align="center">TERMO DE ADES&#195;O AO CONV&#202;NIO DE PRESTA&#199;&#195;O DE SERVI&#199;OS</h2>
<p align="justify">
A entidade <b><xsl:value-of select="juridica"/></b>, inscrita sob o
<xsl:choose>
<xsl:when test="inscricao/@tipo = '02'">CEI</xsl:when>
<xsl:otherwise>CNPJ</xsl:otherwise>
</xsl:choose>
n&#186; <b><xsl:value-of select="inscricao"/></b>, perfil <xsl:value-of select="profile"/>,
adere ao Conv&#234;nio de Presta&#231;&#227;o de Servi&#231;os da Autoridade Certificadora
para a emiss&#227;o dos certificados eletr&#244;nicos de acesso ao sistema Lumiaro,
cujas cl&#225;usulas declara conhecer e aceitar.
</p>
<p>Respons&#225;veis pela entidade:</p>
<table border="1" cellpadding="4" cellspacing="0" width="100%">
<tr><th align="left">Nome</th><th align="left">CPF</th><th align="left">Assinatura</th></tr>
<xsl:for-each select="responsaveis/responsavel">
<tr><td><xsl:value-of select="@nome"/></td><td><xsl:value-of select="@cpf"/></td><td>&#160;</td></tr>
</xsl:for-each>
</table>
<p><xsl:value-of select="cidade"/>, <xsl:value-of select="data"/>.</p>
<br/>
<p>_____________________________________________<br/>Agente de Registro da Autoridade Certificadora</p>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
